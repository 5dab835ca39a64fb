#include "worktrees/worktree_restore.h"

#include "json/codec.h"

namespace orvex::worktrees {

Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json) {
  return json::from_json<std::vector<SessionBeforeRemoval>>(sessions_json);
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
