#include "worktrees/worktree_restore.h"

namespace orvex::worktrees {

using Json = nlohmann::json;

namespace {

Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return make_error(std::string("invalid type for `") + key + "`, expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::optional<int64_t>> optional_integer(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<int64_t>();
  if (!it->is_number_integer()) return make_error(std::string("invalid type for `") + key + "`, expected i64");
  return std::optional<int64_t>(it->get<int64_t>());
}

Result<std::string> required_string(const Json& object, const char* key) {
  auto value = TRY(optional_string(object, key));
  if (!value) return make_error(std::string("missing field `") + key + "`");
  return *value;
}

}  // namespace

Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json) {
  Json list;
  try {
    list = Json::parse(sessions_json);
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
  if (!list.is_array()) return make_error("invalid type: expected a sequence of parked sessions");
  std::vector<SessionBeforeRemoval> out;
  for (const auto& item : list) {
    if (!item.is_object()) return make_error("invalid type: expected a parked session object");
    SessionBeforeRemoval s;
    s.id = TRY(required_string(item, "id"));
    s.cwd = TRY(required_string(item, "cwd"));
    s.worktree_cwd = TRY(optional_string(item, "worktree_cwd"));
    s.branch = TRY(optional_string(item, "branch"));
    s.provider_session_id = TRY(optional_string(item, "provider_session_id"));
    s.context_used = TRY(optional_integer(item, "context_used"));
    s.context_window = TRY(optional_integer(item, "context_window"));
    s.in_flight_cwd = TRY(optional_string(item, "in_flight_cwd"));
    s.in_flight_sort_index = TRY(optional_integer(item, "in_flight_sort_index"));
    s.detached_cwd = TRY(required_string(item, "detached_cwd"));
    out.push_back(std::move(s));
  }
  return out;
}

Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions) {
  return sqlite::in_transaction(conn, [&]() -> Status {
    for (const auto& s : sessions) {
      std::string parked_worktree = s.worktree_cwd && !s.worktree_cwd->empty() ? *s.worktree_cwd : s.cwd;
      TRY_STATUS(conn.execute(
          "UPDATE sessions SET cwd = ?1, worktree_cwd = ?2, branch = ?3, provider_session_id = ?4, "
          "context_used = ?5, context_window = ?6, worktree_removed = 0 "
          "WHERE id = ?7 AND worktree_removed = 1 AND cwd = ?8 AND worktree_cwd = ?9",
          s.cwd, s.worktree_cwd, s.branch, s.provider_session_id, s.context_used, s.context_window, s.id,
          s.detached_cwd, parked_worktree));
      if (conn.changes() > 0 && s.in_flight_cwd && s.in_flight_sort_index) {
        TRY_STATUS(conn.execute(
            "INSERT OR REPLACE INTO in_flight_sessions (session_id, cwd, sort_index) VALUES (?1, ?2, ?3)", s.id,
            *s.in_flight_cwd, *s.in_flight_sort_index));
      }
    }
    return conn.execute("DELETE FROM worktree_removals WHERE path = ?1", worktree_path);
  });
}

}  // namespace orvex::worktrees
