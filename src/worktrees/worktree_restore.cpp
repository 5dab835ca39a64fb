/*
 * Moves sessions off a worktree and back again, with a journal row as the record between the two
 * steps. Parking reads each session, rewrites its row and stores the old values as JSON under the
 * worktree's path, all in one transaction. Restoring takes those values back, but only for rows
 * that still look the way parking left them, and then deletes the journal row. Both sides use
 * parked_worktree_cwd, so the value written and the value later compared are the same.
 */
#include "worktrees/worktree_restore.h"

#include "common/home.h"
#include "common/text.h"
#include "json/codec.h"
#include "worktrees/path_rules.h"

namespace orvex::worktrees {

Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json) {
  return json::from_json<std::vector<SessionBeforeRemoval>>(sessions_json);
}

namespace {

// The left join keeps a session without an in-flight entry, with columns 6 and 7 NULL. The reader
// below takes columns by position, so the order here must match it.
constexpr const char* kSessionBeforeRemovalQuery =
    "SELECT s.cwd, s.worktree_cwd, s.branch, s.provider_session_id, s.context_used, s.context_window, "
    "f.cwd, f.sort_index FROM sessions s LEFT JOIN in_flight_sessions f ON f.session_id = s.id WHERE s.id = ?1";

// The session as it is, or nothing when it is not stored.
Result<std::optional<SessionBeforeRemoval>> find_session_before_removal(sqlite::Connection& conn,
                                                                        const std::string& session_id) {
  auto row = TRY(conn.prepare(kSessionBeforeRemovalQuery));
  TRY_STATUS(row.bind_all(session_id));
  if (!TRY(row.step())) return std::optional<SessionBeforeRemoval>();
  SessionBeforeRemoval s;
  s.id = session_id;
  s.cwd = TRY(row.text(0));
  s.worktree_cwd = TRY(row.optional_text(1));
  s.branch = TRY(row.optional_text(2));
  s.provider_session_id = TRY(row.optional_text(3));
  s.context_used = TRY(row.optional_integer(4));
  s.context_window = TRY(row.optional_integer(5));
  s.in_flight_cwd = TRY(row.optional_text(6));
  s.in_flight_sort_index = TRY(row.optional_integer(7));
  return std::optional<SessionBeforeRemoval>(std::move(s));
}

// The folder a parked session is recorded as having worked in.
std::string parked_worktree_cwd(const SessionBeforeRemoval& s) {
  return s.worktree_cwd && !s.worktree_cwd->empty() ? *s.worktree_cwd : s.cwd;
}

}  // namespace

Result<SessionBeforeRemoval> read_session_before_removal(sqlite::Connection& conn, const std::string& session_id) {
  auto found = TRY(find_session_before_removal(conn, session_id));
  // Here an unknown session is an error, while parking skips it.
  if (!found) return make_error(sqlite::kQueryReturnedNoRows);
  return std::move(*found);
}

Result<std::vector<WorktreeRemovalRow>> read_worktree_removals(sqlite::Connection& conn) {
  std::vector<WorktreeRemovalRow> rows;
  auto stmt = TRY(conn.prepare("SELECT path, sessions_json FROM worktree_removals"));
  while (TRY(stmt.step())) {
    WorktreeRemovalRow row;
    // Taken unchecked so that even a row whose path does not convert can be named. The checked
    // reads below then decide whether the row carries its JSON or an error; a bad path is reported
    // before bad JSON.
    row.path = std::string(stmt.raw_text(0));
    auto path = stmt.text(0);
    auto sessions = stmt.text(1);
    if (!path.ok()) row.error = path.error();
    else if (!sessions.ok()) row.error = sessions.error();
    else row.sessions_json = std::move(sessions).value();
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::vector<SessionBeforeRemoval>> park_worktree_sessions(sqlite::Connection& conn,
                                                                 const std::string& worktree_path,
                                                                 const std::string& main_path,
                                                                 const std::vector<std::string>& session_ids) {
  // Immediate mode takes the write lock at the start, so no other connection can change a session
  // between its read and its update.
  return sqlite::in_transaction(
      conn,
      [&]() -> Result<std::vector<SessionBeforeRemoval>> {
        std::vector<SessionBeforeRemoval> parked;
        for (const std::string& id : session_ids) {
          auto found = TRY(find_session_before_removal(conn, id));
          if (!found) continue;
          SessionBeforeRemoval s = std::move(*found);
          // For the worktree /w/x, a cwd of /w/x/src becomes the main path, while a session with
          // cwd /code/app and only its worktree_cwd in /w/x keeps /code/app.
          s.detached_cwd = path_is_within(worktree_path, expand_home_path(s.cwd)) ? main_path : s.cwd;
          // Only the row changes; s keeps the old values, which go into the journal.
          TRY_STATUS(conn.execute(
              "UPDATE sessions SET worktree_removed = 1, worktree_cwd = ?1, cwd = ?2, branch = NULL, "
              "provider_session_id = NULL, context_used = NULL, context_window = NULL WHERE id = ?3",
              parked_worktree_cwd(s), s.detached_cwd, s.id));
          TRY_STATUS(conn.execute("DELETE FROM in_flight_sessions WHERE session_id = ?1", s.id));
          parked.push_back(std::move(s));
        }
        // Written after the loop, when each entry has its detached_cwd. Restoring needs that value
        // to recognise the row.
        std::string sessions_json = TRY(json::to_json(parked));
        TRY_STATUS(conn.execute("INSERT INTO worktree_removals (path, sessions_json) VALUES (?1, ?2)",
                                path_to_slash_string(worktree_path), sessions_json));
        return parked;
      },
      sqlite::Transaction::Mode::Immediate);
}

Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions) {
  return sqlite::in_transaction(conn, [&]() -> Status {
    for (const auto& s : sessions) {
      // The WHERE clause leaves a session alone when it was moved or restored since parking. Its
      // worktree_cwd test can use "=" because the parked value is never NULL.
      TRY_STATUS(conn.execute(
          "UPDATE sessions SET cwd = ?1, worktree_cwd = ?2, branch = ?3, provider_session_id = ?4, "
          "context_used = ?5, context_window = ?6, worktree_removed = 0 "
          "WHERE id = ?7 AND worktree_removed = 1 AND cwd = ?8 AND worktree_cwd = ?9",
          s.cwd, s.worktree_cwd, s.branch, s.provider_session_id, s.context_used, s.context_window, s.id,
          s.detached_cwd, parked_worktree_cwd(s)));
      // changes() speaks of the latest statement, so it must be read right after the update. A
      // skipped session gets no in-flight entry.
      if (conn.changes() > 0 && s.in_flight_cwd && s.in_flight_sort_index) {
        TRY_STATUS(conn.execute(
            "INSERT OR REPLACE INTO in_flight_sessions (session_id, cwd, sort_index) VALUES (?1, ?2, ?3)", s.id,
            *s.in_flight_cwd, *s.in_flight_sort_index));
      }
    }
    // Runs even if no session matched or the list is empty. The path is bound as given, so it must
    // be in the slash form parking stored.
    return conn.execute("DELETE FROM worktree_removals WHERE path = ?1", worktree_path);
  });
}

}  // namespace orvex::worktrees
