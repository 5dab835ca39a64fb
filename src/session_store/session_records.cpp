#include "session_store/session_records.h"

#include "json/reader.h"

namespace orvex::session_store {

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json_value(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!value.is_discarded()) return value;
  // The program's JSON reader words the failure, with its position.
  auto checked = json::parse(text);
  if (!checked.ok()) return std::move(checked).take_error();
  return make_error("invalid JSON text");
}

template <class T>
static void put_optional(OrderedJson& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

OrderedJson sidechat_meta_json(const SidechatMeta& meta) {
  OrderedJson out = OrderedJson::object();
  out["sourceSessionId"] = meta.source_session_id;
  out["sourceTitle"] = meta.source_title;
  out["sourceContext"] = meta.source_context ? OrderedJson(*meta.source_context) : OrderedJson();
  return out;
}

OrderedJson session_summary_json(const SessionSummary& s) {
  OrderedJson out = OrderedJson::object();
  out["sidebarHidden"] = s.sidebar_hidden;
  out["id"] = s.id;
  put_optional(out, "orchestrationLeadId", s.orchestration_lead_id);
  if (s.orchestration) out["orchestration"] = OrderedJson(*s.orchestration);
  out["cwd"] = s.cwd;
  out["harness"] = s.harness;
  out["model"] = s.model;
  out["runtimeMode"] = s.runtime_mode;
  out["title"] = s.title;
  put_optional(out, "providerSessionId", s.provider_session_id);
  put_optional(out, "branch", s.branch);
  put_optional(out, "worktreeCwd", s.worktree_cwd);
  out["worktreeRemoved"] = s.worktree_removed;
  put_optional(out, "repo", s.repo);
  out["additions"] = s.additions;
  out["deletions"] = s.deletions;
  out["createdAt"] = s.created_at;
  out["updatedAt"] = s.updated_at;
  out["archived"] = s.archived;
  out["pinned"] = s.pinned;
  out["draft"] = s.draft;
  if (s.linked_work_item) out["linkedWorkItem"] = OrderedJson(*s.linked_work_item);
  put_optional(out, "automationId", s.automation_id);
  if (s.sidechat) out["sidechat"] = sidechat_meta_json(*s.sidechat);
  put_optional(out, "providerAccountId", s.provider_account_id);
  return out;
}

OrderedJson stored_session_json(const StoredSession& s) {
  OrderedJson out = OrderedJson::object();
  out["sidebarHidden"] = s.sidebar_hidden;
  out["id"] = s.id;
  put_optional(out, "orchestrationLeadId", s.orchestration_lead_id);
  out["cwd"] = s.cwd;
  out["harness"] = s.harness;
  out["model"] = s.model;
  out["modelSettings"] = OrderedJson(s.model_settings);
  out["runtimeMode"] = s.runtime_mode;
  out["title"] = s.title;
  put_optional(out, "providerSessionId", s.provider_session_id);
  put_optional(out, "providerAccountId", s.provider_account_id);
  out["blocks"] = OrderedJson(s.blocks);
  put_optional(out, "contextUsed", s.context_used);
  put_optional(out, "contextWindow", s.context_window);
  put_optional(out, "branch", s.branch);
  put_optional(out, "worktreeCwd", s.worktree_cwd);
  out["worktreeRemoved"] = s.worktree_removed;
  if (s.linked_work_item) out["linkedWorkItem"] = OrderedJson(*s.linked_work_item);
  if (s.queued_messages) out["queuedMessages"] = OrderedJson(*s.queued_messages);
  put_optional(out, "queueStatus", s.queue_status);
  out["draft"] = s.draft;
  out["automationId"] = s.automation_id ? OrderedJson(*s.automation_id) : OrderedJson();
  if (s.sidechat) out["sidechat"] = sidechat_meta_json(*s.sidechat);
  out["createdAt"] = s.created_at;
  out["updatedAt"] = s.updated_at;
  return out;
}

OrderedJson session_search_result_json(const SessionSearchResult& result) {
  OrderedJson hits = OrderedJson::array();
  for (const auto& hit : result.hits) {
    OrderedJson h = OrderedJson::object();
    h["kind"] = hit.kind;
    h["sessionId"] = hit.session_id;
    h["cwd"] = hit.cwd;
    h["harness"] = hit.harness;
    h["title"] = hit.title;
    h["updatedAt"] = hit.updated_at;
    put_optional(h, "blockId", hit.block_id);
    put_optional(h, "role", hit.role);
    h["preview"] = hit.preview;
    hits.push_back(std::move(h));
  }
  OrderedJson out = OrderedJson::object();
  out["hits"] = std::move(hits);
  out["truncated"] = result.truncated;
  return out;
}

OrderedJson in_flight_session_json(const InFlightSession& entry) {
  OrderedJson out = OrderedJson::object();
  out["sessionId"] = entry.session_id;
  out["cwd"] = entry.cwd;
  return out;
}

std::optional<SidechatMeta> sidechat_meta_from_json(const Json& value) {
  SidechatMeta meta;
  if (value.is_object()) {
    auto id = value.find("sourceSessionId");
    auto title = value.find("sourceTitle");
    if (id == value.end() || !id->is_string() || title == value.end() || !title->is_string()) return std::nullopt;
    meta.source_session_id = id->get<std::string>();
    meta.source_title = title->get<std::string>();
    auto context = value.find("sourceContext");
    if (context != value.end() && !context->is_null()) {
      if (!context->is_string()) return std::nullopt;
      meta.source_context = context->get<std::string>();
    }
    return meta;
  }
  if (value.is_array()) {
    if (value.size() < 3 || !value[0].is_string() || !value[1].is_string()) return std::nullopt;
    meta.source_session_id = value[0].get<std::string>();
    meta.source_title = value[1].get<std::string>();
    if (!value[2].is_null()) {
      if (!value[2].is_string()) return std::nullopt;
      meta.source_context = value[2].get<std::string>();
    }
    return meta;
  }
  return std::nullopt;
}

}  // namespace orvex::session_store
