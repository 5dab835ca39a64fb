// The records the session store takes and gives: what the front end saves,
// what the lists and loads answer, and their JSON forms.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::session_store {

// Generic JSON values; objects keep their members sorted by name, so a value
// written back is compact with sorted keys.
using Json = nlohmann::json;
// JSON built member by member in a record's declared order.
using OrderedJson = nlohmann::ordered_json;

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

struct SessionSearchOptions {
  std::string query;
  bool include_archived = false;
  std::string search_owner;
  std::optional<std::string> cwd;
};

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

struct SessionSearchResult {
  std::vector<SessionSearchHit> hits;
  bool truncated = false;
};

struct InFlightSession {
  std::string session_id;
  std::string cwd;
};

// JSON forms, keys in the records' declared order.
OrderedJson sidechat_meta_json(const SidechatMeta& meta);
OrderedJson session_summary_json(const SessionSummary& summary);
OrderedJson stored_session_json(const StoredSession& session);
OrderedJson session_search_result_json(const SessionSearchResult& result);
OrderedJson in_flight_session_json(const InFlightSession& entry);

// Reads a side-chat origin from its object form; nothing when it does not fit.
std::optional<SidechatMeta> sidechat_meta_from_json(const Json& value);

}  // namespace orvex::session_store
