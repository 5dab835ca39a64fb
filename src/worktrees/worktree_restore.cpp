#include "worktrees/worktree_restore.h"

#include "json/codec.h"

namespace orvex::worktrees {

Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json) {
  return json::from_json<std::vector<SessionBeforeRemoval>>(sessions_json);
}

Result<std::vector<SessionBeforeRemoval>> park_worktree_sessions(sqlite::Connection& conn,
                                                                 const std::string& worktree_path,
                                                                 const std::vector<ParkRequest>& sessions) {
  return sqlite::in_transaction(
      conn,
      [&]() -> Result<std::vector<SessionBeforeRemoval>> {
        std::vector<SessionBeforeRemoval> parked;
        for (const ParkRequest& request : sessions) {
          auto row = TRY(conn.prepare(
              "SELECT cwd, worktree_cwd, branch, provider_session_id, context_used, context_window "
              "FROM sessions WHERE id = ?1"));
          TRY_STATUS(row.bind_all(request.session_id));
          if (!TRY(row.step())) continue;
          SessionBeforeRemoval s;
          s.id = request.session_id;
          s.cwd = TRY(row.text(0));
          s.worktree_cwd = TRY(row.optional_text(1));
          s.branch = TRY(row.optional_text(2));
          s.provider_session_id = TRY(row.optional_text(3));
          s.context_used = TRY(row.optional_integer(4));
          s.context_window = TRY(row.optional_integer(5));
          s.detached_cwd = request.detached_cwd;

          auto flight = TRY(conn.prepare("SELECT cwd, sort_index FROM in_flight_sessions WHERE session_id = ?1"));
          TRY_STATUS(flight.bind_all(request.session_id));
          if (TRY(flight.step())) {
            s.in_flight_cwd = TRY(flight.text(0));
            s.in_flight_sort_index = TRY(flight.integer(1));
          }

          std::string old_worktree = s.worktree_cwd && !s.worktree_cwd->empty() ? *s.worktree_cwd : s.cwd;
          TRY_STATUS(conn.execute(
              "UPDATE sessions SET worktree_removed = 1, worktree_cwd = ?1, cwd = ?2, branch = NULL, "
              "provider_session_id = NULL, context_used = NULL, context_window = NULL WHERE id = ?3",
              old_worktree, s.detached_cwd, s.id));
          TRY_STATUS(conn.execute("DELETE FROM in_flight_sessions WHERE session_id = ?1", s.id));
          parked.push_back(std::move(s));
        }
        std::string sessions_json = TRY(json::to_json(parked));
        TRY_STATUS(conn.execute("INSERT OR REPLACE INTO worktree_removals (path, sessions_json) VALUES (?1, ?2)",
                                worktree_path, sessions_json));
        return parked;
      },
      sqlite::Transaction::Mode::Immediate);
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
