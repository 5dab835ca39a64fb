// The records the session store takes and gives: what the front end saves,
// what the lists and loads answer, and their JSON forms.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/record.h"
#include "json/value.h"

namespace orvex::session_store {

// Generic JSON values; objects keep their members sorted by name, so a value
// written back is compact with sorted keys.
using Json = nlohmann::json;

}  // namespace orvex::session_store

namespace orvex::json {

// The store's generic values cross the bridge as the program's JSON trees.
nlohmann::json to_nlohmann(const Value& value);
Value from_nlohmann(const nlohmann::json& value);

template <>
struct Codec<nlohmann::json> {
  static std::string expecting() { return "any valid JSON value"; }
  static Status read(TextReader& r, nlohmann::json& out) {
    Value value;
    TRY_STATUS(r.read_value(value));
    out = to_nlohmann(value);
    return ok_status();
  }
  static Status read(const Value& v, nlohmann::json& out) {
    out = to_nlohmann(v);
    return ok_status();
  }
  static void write(Writer& w, const nlohmann::json& v) {
    w.raw(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  static Value to_value(const nlohmann::json& v, TreeSink&) { return from_nlohmann(v); }
};

}  // namespace orvex::json

namespace orvex::session_store {

// Compact JSON text of a value (invalid UTF-8 replaced).
std::string compact_json(const Json& value);

// Parses one JSON value (white space around it allowed); the JSON reader's
// message when the text is not one.
Result<Json> parse_json_value(std::string_view text);

struct SidechatMeta {
  std::string source_session_id;
  std::string source_title;
  std::optional<std::string> source_context;
};
ORVEX_JSON_RECORD(SidechatMeta, json::field("sourceSessionId", &SidechatMeta::source_session_id),
                  json::field("sourceTitle", &SidechatMeta::source_title),
                  json::field("sourceContext", &SidechatMeta::source_context));

struct SessionUpsert {
  bool sidebar_hidden = false;
  std::string id;
  std::string cwd;
  std::string harness;
  std::string model;
  Json model_settings = Json::object();
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> provider_account_id;
  Json blocks = Json::array();
  std::optional<int64_t> context_used;
  std::optional<int64_t> context_window;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  bool worktree_removed = false;
  std::optional<Json> linked_work_item;
  std::optional<Json> queued_messages;
  std::optional<std::string> queue_status;
  std::optional<std::string> automation_id;
  std::optional<SidechatMeta> sidechat;
};
ORVEX_JSON_RECORD(SessionUpsert, json::field("sidebarHidden", &SessionUpsert::sidebar_hidden, json::defaulted),
                  json::field("id", &SessionUpsert::id), json::field("cwd", &SessionUpsert::cwd),
                  json::field("harness", &SessionUpsert::harness), json::field("model", &SessionUpsert::model),
                  json::field("modelSettings", &SessionUpsert::model_settings),
                  json::field("runtimeMode", &SessionUpsert::runtime_mode),
                  json::field("title", &SessionUpsert::title),
                  json::field("providerSessionId", &SessionUpsert::provider_session_id),
                  json::field("providerAccountId", &SessionUpsert::provider_account_id),
                  json::field("blocks", &SessionUpsert::blocks),
                  json::field("contextUsed", &SessionUpsert::context_used),
                  json::field("contextWindow", &SessionUpsert::context_window),
                  json::field("branch", &SessionUpsert::branch),
                  json::field("worktreeCwd", &SessionUpsert::worktree_cwd),
                  json::field("worktreeRemoved", &SessionUpsert::worktree_removed, json::defaulted),
                  json::field("linkedWorkItem", &SessionUpsert::linked_work_item),
                  json::field("queuedMessages", &SessionUpsert::queued_messages),
                  json::field("queueStatus", &SessionUpsert::queue_status),
                  json::field("automationId", &SessionUpsert::automation_id),
                  json::field("sidechat", &SessionUpsert::sidechat));

struct SessionSummary {
  bool sidebar_hidden = false;
  std::string id;
  std::optional<std::string> orchestration_lead_id;
  std::optional<Json> orchestration;
  std::string cwd;
  std::string harness;
  std::string model;
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  bool worktree_removed = false;
  std::optional<std::string> repo;
  int64_t additions = 0;
  int64_t deletions = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  bool archived = false;
  bool pinned = false;
  bool draft = false;
  std::optional<Json> linked_work_item;
  std::optional<std::string> automation_id;
  std::optional<SidechatMeta> sidechat;
  std::optional<std::string> provider_account_id;
};
ORVEX_JSON_RECORD(SessionSummary, json::field("sidebarHidden", &SessionSummary::sidebar_hidden),
                  json::field("id", &SessionSummary::id),
                  json::field("orchestrationLeadId", &SessionSummary::orchestration_lead_id, json::omit_absent),
                  json::field("orchestration", &SessionSummary::orchestration, json::omit_absent),
                  json::field("cwd", &SessionSummary::cwd), json::field("harness", &SessionSummary::harness),
                  json::field("model", &SessionSummary::model),
                  json::field("runtimeMode", &SessionSummary::runtime_mode),
                  json::field("title", &SessionSummary::title),
                  json::field("providerSessionId", &SessionSummary::provider_session_id, json::omit_absent),
                  json::field("branch", &SessionSummary::branch, json::omit_absent),
                  json::field("worktreeCwd", &SessionSummary::worktree_cwd, json::omit_absent),
                  json::field("worktreeRemoved", &SessionSummary::worktree_removed),
                  json::field("repo", &SessionSummary::repo, json::omit_absent),
                  json::field("additions", &SessionSummary::additions),
                  json::field("deletions", &SessionSummary::deletions),
                  json::field("createdAt", &SessionSummary::created_at),
                  json::field("updatedAt", &SessionSummary::updated_at),
                  json::field("archived", &SessionSummary::archived), json::field("pinned", &SessionSummary::pinned),
                  json::field("draft", &SessionSummary::draft),
                  json::field("linkedWorkItem", &SessionSummary::linked_work_item, json::omit_absent),
                  json::field("automationId", &SessionSummary::automation_id, json::omit_absent),
                  json::field("sidechat", &SessionSummary::sidechat, json::omit_absent),
                  json::field("providerAccountId", &SessionSummary::provider_account_id, json::omit_absent));

struct StoredSession {
  bool sidebar_hidden = false;
  std::string id;
  std::optional<std::string> orchestration_lead_id;
  std::string cwd;
  std::string harness;
  std::string model;
  Json model_settings;
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> provider_account_id;
  Json blocks;
  std::optional<int64_t> context_used;
  std::optional<int64_t> context_window;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  bool worktree_removed = false;
  std::optional<Json> linked_work_item;
  std::optional<Json> queued_messages;
  std::optional<std::string> queue_status;
  bool draft = false;
  std::optional<std::string> automation_id;
  std::optional<SidechatMeta> sidechat;
  int64_t created_at = 0;
  int64_t updated_at = 0;
};
ORVEX_JSON_RECORD_NAMED(StoredSession, "SessionRecord",
                        json::field("sidebarHidden", &StoredSession::sidebar_hidden),
                        json::field("id", &StoredSession::id),
                        json::field("orchestrationLeadId", &StoredSession::orchestration_lead_id, json::omit_absent),
                        json::field("cwd", &StoredSession::cwd), json::field("harness", &StoredSession::harness),
                        json::field("model", &StoredSession::model),
                        json::field("modelSettings", &StoredSession::model_settings),
                        json::field("runtimeMode", &StoredSession::runtime_mode),
                        json::field("title", &StoredSession::title),
                        json::field("providerSessionId", &StoredSession::provider_session_id, json::omit_absent),
                        json::field("providerAccountId", &StoredSession::provider_account_id, json::omit_absent),
                        json::field("blocks", &StoredSession::blocks),
                        json::field("contextUsed", &StoredSession::context_used, json::omit_absent),
                        json::field("contextWindow", &StoredSession::context_window, json::omit_absent),
                        json::field("branch", &StoredSession::branch, json::omit_absent),
                        json::field("worktreeCwd", &StoredSession::worktree_cwd, json::omit_absent),
                        json::field("worktreeRemoved", &StoredSession::worktree_removed),
                        json::field("linkedWorkItem", &StoredSession::linked_work_item, json::omit_absent),
                        json::field("queuedMessages", &StoredSession::queued_messages, json::omit_absent),
                        json::field("queueStatus", &StoredSession::queue_status, json::omit_absent),
                        json::field("draft", &StoredSession::draft),
                        json::field("automationId", &StoredSession::automation_id),
                        json::field("sidechat", &StoredSession::sidechat, json::omit_absent),
                        json::field("createdAt", &StoredSession::created_at),
                        json::field("updatedAt", &StoredSession::updated_at));

struct SessionSearchOptions {
  std::string query;
  bool include_archived = false;
  std::optional<std::string> search_owner;  // absent, null and "" alike: not registered
  std::optional<std::string> cwd;
};
ORVEX_JSON_RECORD(SessionSearchOptions, json::field("query", &SessionSearchOptions::query),
                  json::field("includeArchived", &SessionSearchOptions::include_archived, json::defaulted),
                  json::field("searchOwner", &SessionSearchOptions::search_owner),
                  json::field("cwd", &SessionSearchOptions::cwd));

struct SessionSearchHit {
  std::string kind;  // "conversation" or "message"
  std::string session_id;
  std::string cwd;
  std::string harness;
  std::string title;
  int64_t updated_at = 0;
  std::optional<std::string> block_id;
  std::optional<std::string> role;
  std::string preview;
};
ORVEX_JSON_RECORD(SessionSearchHit, json::field("kind", &SessionSearchHit::kind),
                  json::field("sessionId", &SessionSearchHit::session_id), json::field("cwd", &SessionSearchHit::cwd),
                  json::field("harness", &SessionSearchHit::harness), json::field("title", &SessionSearchHit::title),
                  json::field("updatedAt", &SessionSearchHit::updated_at),
                  json::field("blockId", &SessionSearchHit::block_id, json::omit_absent),
                  json::field("role", &SessionSearchHit::role, json::omit_absent),
                  json::field("preview", &SessionSearchHit::preview));

struct SessionSearchResult {
  std::vector<SessionSearchHit> hits;
  bool truncated = false;
};
ORVEX_JSON_RECORD(SessionSearchResult, json::field("hits", &SessionSearchResult::hits),
                  json::field("truncated", &SessionSearchResult::truncated));

struct InFlightSession {
  std::string session_id;
  std::string cwd;
};
ORVEX_JSON_RECORD(InFlightSession, json::field("sessionId", &InFlightSession::session_id),
                  json::field("cwd", &InFlightSession::cwd));

// Reads a side-chat origin from its object form; nothing when it does not fit.
std::optional<SidechatMeta> sidechat_meta_from_json(const Json& value);

}  // namespace orvex::session_store
