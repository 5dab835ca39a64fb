// The read side: one session with its blocks, one tool detail, and the four
// session lists.
#include <set>

#include "common/text.h"
#include "notes/notes_store.h"
#include "orvo_transcript/orvo_transcript_queries.h"
#include "session_store/session_rows.h"
#include "session_store/session_store.h"
#include "tool_detail/tool_detail.h"

namespace orvex::session_store {

namespace {

// Upper bound on the rows that the separator fallback in list_project_sessions_query may return.
constexpr int kProjectListFallbackLimit = 1000;

// Goes after a WHERE or an AND, so it has no leading keyword. In SQL, NOT IN matches nothing once
// its subselect holds a NULL, so a NULL `session_id` in `orchestration_workers` would empty every
// list built on this.
constexpr const char* kSavedListConditions =
    "has_user_message = 1 AND is_sidechat = 0 AND id NOT IN (SELECT id FROM sessions WHERE inbox_ask IS NOT NULL) "
    "AND id NOT IN (SELECT session_id FROM orchestration_workers)";
// The id settles equal times, so the order stays the same from one read to the next.
constexpr const char* kListOrder = " ORDER BY updated_at DESC, id ASC";

// One unreadable row fails the whole list with that row's error; the rows read before it are
// dropped.
template <class Reader>
Result<std::vector<SessionSummary>> collect(sqlite::Statement& stmt, Reader&& read) {
  std::vector<SessionSummary> out;
  while (TRY(stmt.step())) out.push_back(TRY(read(stmt)));
  return out;
}

// For statements without parameters: nothing is bound between prepare and the first step.
template <class Reader>
Result<std::vector<SessionSummary>> run_list(sqlite::Connection& conn, const std::string& sql, Reader&& read) {
  auto stmt = TRY(conn.prepare(sql));
  return collect(stmt, read);
}

// Works in two passes. The first looks for the folder's variants exactly as stored, and only when
// it finds nothing does the second compare stored paths with their separators changed. One match
// in the first pass therefore keeps the second from running.
Result<std::vector<SessionSummary>> list_project_sessions_query(sqlite::Connection& conn, const std::string& folder,
                                                                const GitFacts& git) {
  auto variants = project_cwd_variants(folder);
  if (variants.empty()) return std::vector<SessionSummary>();
  std::string condition;
  if (variants.size() == 1) {
    condition = "cwd = ?1";
  } else {
    condition = "cwd IN (";
    // Two variants give `cwd IN (?1, ?2)`. Only placeholders enter the SQL; the paths themselves
    // are bound below.
    for (size_t i = 0; i < variants.size(); ++i) {
      if (i) condition += ", ";
      condition += "?" + std::to_string(i + 1);
    }
    condition += ")";
  }
  auto read = [&](const sqlite::Statement& row) { return read_project_session_row(row, git); };
  std::vector<SessionSummary> rows;
  {
    auto stmt = TRY(conn.prepare(std::string("SELECT ") + kProjectListColumns + " FROM sessions WHERE " + condition +
                                 " AND " + kSavedListConditions + kListOrder));
    // SQLite numbers parameters from 1, hence i + 1, which matches the placeholders built above.
    for (size_t i = 0; i < variants.size(); ++i) TRY_STATUS(stmt.bind(static_cast<int>(i + 1), variants[i]));
    rows = TRY(collect(stmt, read));
  }
  if (rows.empty()) {
    // Rows stored with the other separator: compared with forward slashes,
    // exactly (paths are case-sensitive here).
    auto stmt = TRY(conn.prepare(std::string("SELECT ") + kProjectListColumns + " FROM sessions WHERE " +
                                 kSavedListConditions + " AND REPLACE(cwd, '\\', '/') = ?1" + kListOrder + " LIMIT " +
                                 std::to_string(kProjectListFallbackLimit)));
    // A stored `C:\work\app` is compared as `C:/work/app`, so the first variant can match only
    // when it is written with forward slashes.
    TRY_STATUS(stmt.bind(1, variants.front()));
    rows = TRY(collect(stmt, read));
  }
  // Keeps the first row of each id and the order of the query. The set stores its own copy of the
  // id, so moving the row afterwards does not disturb it.
  std::set<std::string> seen;
  std::vector<SessionSummary> out;
  for (auto& row : rows) {
    if (seen.insert(row.id).second) out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

// An unknown id and a row with `inbox_ask` set both give an empty optional, not an error. Errors
// are left for a failed query or an unreadable column.
Result<std::optional<StoredSession>> load_session(sqlite::Connection& conn, const std::string& session_id,
                                                  bool with_blocks) {
  // Without blocks, the literal '[]' takes the place of `blocks_json`. The later columns keep
  // their numbers, and read_stored_session_row parses an empty array without the real text being
  // loaded.
  auto stmt = TRY(conn.prepare(std::string("SELECT ") + kStoredSessionColumnsBeforeBlocks +
                               (with_blocks ? "blocks_json" : "'[]'") + kStoredSessionColumnsAfterBlocks +
                               " FROM sessions WHERE id = ?1 AND inbox_ask IS NULL"));
  TRY_STATUS(stmt.bind(1, session_id));
  if (!TRY(stmt.step())) return std::optional<StoredSession>();
  return std::optional<StoredSession>(TRY(read_stored_session_row(conn, stmt)));
}

Result<std::optional<StoredSession>> SessionStore::get(const std::string& session_id) {
  TRY_STATUS(check_store_id(session_id, "session"));
  auto loaded = TRY(with_reader([&](sqlite::Connection& conn) { return load_session(conn, session_id, true); }));
  // Trims only the answer, after the read; the stored blocks keep their details. delete_session
  // calls load_session directly and so sees the blocks untrimmed.
  if (loaded) tool_detail::omit_large_tool_details(loaded->blocks);
  return loaded;
}

Result<std::optional<std::string>> SessionStore::tool_detail(const std::string& session_id,
                                                             const std::string& block_id,
                                                             const std::optional<std::string>& step_id) {
  TRY_STATUS(check_store_id(session_id, "session"));
  return with_reader([&](sqlite::Connection& conn) {
    return tool_detail::tool_detail_read_block(conn, session_id, block_id, step_id);
  });
}

Result<std::vector<SessionSummary>> SessionStore::list_by_project(const std::string& cwd) {
  // The trimmed text serves only this test; the path is looked up as given.
  if (trim_unicode_space(cwd).empty()) return make_error("cwd is required");
  // Gathered once and before a reader is taken, then shared by all rows of the list.
  GitFacts git = git_facts_of(cwd);
  return with_reader([&](sqlite::Connection& conn) { return list_project_sessions_query(conn, cwd, git); });
}

Result<std::vector<SessionSummary>> SessionStore::list_linked() {
  return with_reader([&](sqlite::Connection& conn) {
    return run_list(conn,
                    std::string("SELECT ") + kLinkedListColumns + " FROM sessions WHERE linked_work_item_json IS NOT NULL AND " +
                        kSavedListConditions + kListOrder,
                    read_linked_session_row);
  });
}

// Spells out its own conditions instead of kSavedListConditions, so workers and rows with
// `inbox_ask` are not filtered out here. The two patterns cover both separators and need something
// before or after nothing more than the slash: `/home/u/.orvex/scratch/a1` matches, while
// `/home/u/.orvex/scratch` does not. LIKE has no escape character by default in SQLite, so the
// backslashes stand for themselves.
Result<std::vector<SessionSummary>> SessionStore::list_scratch() {
  return with_reader([&](sqlite::Connection& conn) {
    return run_list(conn,
                    std::string("SELECT ") + kScratchListColumns +
                        " FROM sessions WHERE has_user_message = 1 AND is_sidechat = 0 AND "
                        "(cwd LIKE '%.orvex/scratch/%' OR cwd LIKE '%.orvex\\scratch\\%')" + kListOrder,
                    read_scratch_session_row);
  });
}

// Archived sidechats are left out, whereas the project and linked lists return archived rows with
// the flag set.
Result<std::vector<SessionSummary>> SessionStore::list_sidechats() {
  return with_reader([&](sqlite::Connection& conn) {
    return run_list(conn,
                    std::string("SELECT ") + kSidechatListColumns +
                        " FROM sessions WHERE is_sidechat = 1 AND archived = 0 AND inbox_ask IS NULL AND "
                        "id NOT IN (SELECT session_id FROM orchestration_workers)" + kListOrder,
                    read_sidechat_session_row);
  });
}

// --- flags and moves ---------------------------------------------------------------

Status SessionStore::set_pinned(const std::string& session_id, bool pinned) {
  TRY_STATUS(check_store_id(session_id, "session"));
  return with_writer([&](sqlite::Connection& conn) {
    // Does not set `updated_at`, the column the lists sort by, so pinning is not recorded as
    // activity.
    return conn.execute("UPDATE sessions SET pinned = ?1 WHERE id = ?2", pinned, session_id);
  });
}

Status SessionStore::set_archived(const std::string& session_id, bool archived) {
  TRY_STATUS(check_store_id(session_id, "session"));
  return with_writer([&](sqlite::Connection& conn) {
    // Archiving takes a sidechat out of list_sidechats; in the other lists the row stays and
    // carries the flag.
    return conn.execute("UPDATE sessions SET archived = ?1 WHERE id = ?2", archived, session_id);
  });
}

Status SessionStore::set_linked_work_item(const std::string& session_id, const std::optional<Json>& linked_work_item) {
  TRY_STATUS(check_store_id(session_id, "session"));
  return with_writer([&](sqlite::Connection& conn) {
    // An absent item and a JSON null both leave `text` empty and so store SQL NULL. Storing the
    // word `null` as text would pass the IS NOT NULL test in list_linked and keep the conversation
    // in that list.
    std::optional<std::string> text;
    if (linked_work_item && !linked_work_item->is_null()) text = compact_json(*linked_work_item);
    return conn.execute("UPDATE sessions SET linked_work_item_json = ?1 WHERE id = ?2", text, session_id);
  });
}

Status SessionStore::rebase_project(const std::string& from_cwd, const std::string& to_cwd) {
  if (trim_unicode_space(from_cwd).empty() || trim_unicode_space(to_cwd).empty()) {
    return make_error("project paths are required");
  }
  return with_writer([&](sqlite::Connection& conn) {
    // Moves only rows whose `cwd` equals the old path exactly. Going from `/a` to `/b` changes
    // `/a` but neither `/a/sub` nor the same folder written with other separators, and
    // `worktree_cwd` is not touched.
    return conn.execute("UPDATE sessions SET cwd = ?2 WHERE cwd = ?1", from_cwd, to_cwd);
  });
}

// --- in-flight list and workspace snapshot ------------------------------------------

namespace {

// Measured on the compact text, in bytes rather than characters.
constexpr size_t kWorkspaceSnapshotMaxBytes = 2000000;

// The id breaks ties between equal `sort_index` values. Shared by list_in_flight and
// take_in_flight, so both answer in the same order.
Result<std::vector<InFlightSession>> read_in_flight(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare("SELECT session_id, cwd FROM in_flight_sessions ORDER BY sort_index ASC, session_id ASC"));
  std::vector<InFlightSession> out;
  while (TRY(stmt.step())) out.push_back(InFlightSession{TRY(stmt.text(0)), TRY(stmt.text(1))});
  return out;
}

}  // namespace

// Replaces the whole list; an empty one clears it. All entries are checked before the writer is
// taken, so one bad entry leaves the stored list as it was.
Status SessionStore::set_in_flight(const std::vector<InFlightSession>& sessions) {
  for (const auto& entry : sessions) {
    TRY_STATUS(check_store_id(entry.session_id, "session"));
    if (trim_unicode_space(entry.cwd).empty()) return make_error("cwd is required");
  }
  return with_writer([&](sqlite::Connection& conn) {
    // Delete and inserts share a transaction, so a failed insert does not leave the list empty or
    // half written.
    return sqlite::in_transaction(conn, [&]() -> Status {
      TRY_STATUS(conn.exec("DELETE FROM in_flight_sessions"));
      auto stmt = TRY(conn.prepare("INSERT INTO in_flight_sessions (session_id, cwd, sort_index) VALUES (?1, ?2, ?3)"));
      for (size_t i = 0; i < sessions.size(); ++i) {
        // The one prepared statement serves all entries, and SQLite refuses new bindings on a
        // statement that has run until it is reset. The position in the input becomes
        // `sort_index`, which read_in_flight sorts by.
        TRY_STATUS(stmt.reset());
        TRY_STATUS(stmt.bind_all(sessions[i].session_id, sessions[i].cwd, static_cast<int64_t>(i)));
        TRY_STATUS(stmt.run());
      }
      return ok_status();
    });
  });
}

// Leaves the rows in place, unlike take_in_flight.
Result<std::vector<InFlightSession>> SessionStore::list_in_flight() {
  return with_writer([&](sqlite::Connection& conn) { return read_in_flight(conn); });
}

// Reads and clears in one transaction, so a list is handed out once and a second call gets an
// empty one. If the delete fails, the caller gets the error and not the rows.
Result<std::vector<InFlightSession>> SessionStore::take_in_flight() {
  return with_writer([&](sqlite::Connection& conn) {
    return sqlite::in_transaction(conn, [&]() -> Result<std::vector<InFlightSession>> {
      auto rows = TRY(read_in_flight(conn));
      TRY_STATUS(conn.exec("DELETE FROM in_flight_sessions"));
      return rows;
    });
  });
}

// No row and a stored JSON null both answer as no snapshot. Text that does not parse is an error.
Result<std::optional<Json>> SessionStore::get_workspace_snapshot() {
  return with_writer([&](sqlite::Connection& conn) -> Result<std::optional<Json>> {
    auto stmt = TRY(conn.prepare("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1"));
    if (!TRY(stmt.step())) return std::optional<Json>();
    auto value = TRY(parse_json_value(TRY(stmt.text(0))));
    if (value.is_null()) return std::optional<Json>();
    return std::optional<Json>(std::move(value));
  });
}

Status SessionStore::set_workspace_snapshot(const Json& snapshot) {
  if (!snapshot.is_object()) return make_error("workspace snapshot must be an object");
  std::string text = compact_json(snapshot);
  // A text of exactly 2000000 bytes still passes. Both checks come before the writer is taken, so
  // a refused snapshot leaves the stored one in place.
  if (text.size() > kWorkspaceSnapshotMaxBytes) return make_error("workspace snapshot is too large");
  return with_writer([&](sqlite::Connection& conn) {
    // The table is used as a single row with id 1: the first call inserts it and later ones
    // overwrite it. `excluded` names the values this insert tried to add.
    return conn.execute(
        "INSERT INTO workspace_snapshot (id, snapshot_json, updated_at) VALUES (1, ?1, ?2) "
        "ON CONFLICT(id) DO UPDATE SET snapshot_json = excluded.snapshot_json, updated_at = excluded.updated_at",
        text, now_ms());
  });
}

Result<std::vector<std::string>> SessionStore::read_orvo_session_find(const std::string& query,
                                                                      const std::string& session_id) {
  return with_reader([&](sqlite::Connection& conn) {
    // The search text comes before the session id. Both are strings, so swapping them would still
    // compile.
    return orvo_transcript::orvo_block_find_query(conn, query, session_id);
  });
}

Result<bool> SessionStore::read_orvo_transcript_exists(const std::string& session_id) {
  return with_reader(
      [&](sqlite::Connection& conn) { return orvo_transcript::orvo_transcript_exists_query(conn, session_id); });
}

Result<records::OrvoBlockPage> SessionStore::read_orvo_block_seq(const std::string& session_id,
                                                                std::optional<int64_t> before,
                                                                const std::optional<std::string>& before_block_id,
                                                                const std::optional<std::string>& around_block_id) {
  return with_reader([&](sqlite::Connection& conn) {
    // The three optional positions are passed on as given; no combination of them is refused here.
    return orvo_transcript::orvo_block_seq_query(conn, session_id, before, before_block_id, around_block_id);
  });
}

Result<std::vector<attachment_storage::AttachmentSessionRow>> SessionStore::read_attachment_sessions() {
  return with_reader([](sqlite::Connection& conn) { return attachment_storage::attachment_sessions_query(conn); });
}

Result<std::vector<records::NoteRecord>> SessionStore::read_notes_list() {
  return with_reader([](sqlite::Connection& conn) { return notes::notes_store_list(conn); });
}

}  // namespace orvex::session_store
