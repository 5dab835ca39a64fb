/*
 * Brings a database up to the current schema on each open. run_schema_pass reads the highest
 * recorded version, runs the numbered steps above it one transaction at a time, and ensures a list
 * of session columns between steps 8 and 9. It then runs statements that can be repeated on every
 * open, and last recovers interrupted worktree removals, which needs the journal table those
 * statements create. The order matters throughout: columns must exist before the backfills and
 * indexes that use them.
 */
#include "session_store/schema.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "automations/automations_schema.h"
#include "notes/notes_schema.h"
#include "provider_sessions/provider_sessions_schema.h"
#include "session_store/orchestration.h"
#include "session_store/session_store.h"
#include "tasks/tasks_schema.h"
#include "worktrees/worktree_restore.h"

namespace orvex::session_store {

namespace {

// The declaration is pasted as it stands into ALTER TABLE ... ADD COLUMN. SQLite refuses to add a
// NOT NULL column without a non-null default, which is why such entries carry DEFAULT 0.
struct ColumnDecl {
  const char* name;
  const char* declaration;
};

// Ensured on every open between step 8 and step 9, whatever the version.
constexpr ColumnDecl kRepairList[] = {
    {"branch", "TEXT"},
    {"context_used", "INTEGER"},
    {"context_window", "INTEGER"},
    {"archived", "INTEGER NOT NULL DEFAULT 0"},
    {"worktree_cwd", "TEXT"},
    {"has_user_message", "INTEGER NOT NULL DEFAULT 0"},
    {"pinned", "INTEGER NOT NULL DEFAULT 0"},
    {"linked_work_item_json", "TEXT"},
    {"queued_messages_json", "TEXT"},
    {"queue_status", "TEXT"},
    {"provider_account_id", "TEXT"},
    {"worktree_removed", "INTEGER NOT NULL DEFAULT 0"},
    {"is_draft", "INTEGER NOT NULL DEFAULT 0"},
    {"automation_id", "TEXT"},
    {"sidebar_hidden", "INTEGER NOT NULL DEFAULT 0"},
    {"sidechat_json", "TEXT"},
    {"is_sidechat", "INTEGER NOT NULL DEFAULT 0"},
};

// Key lists of the cover index, each one the one before with columns appended.
const std::string kK9 =
    "cwd, has_user_message, updated_at DESC, id, harness, model, runtime_mode, title, provider_session_id, "
    "created_at, branch, archived";
// The number in each name is the step that first builds the index on that list. These strings are
// built from one another at start-up in the order they are written, so each must stay below the
// one it extends.
const std::string kK11 = kK9 + ", pinned";
const std::string kK12 = kK11 + ", linked_work_item_json";
const std::string kK16 = kK12 + ", worktree_cwd, worktree_removed";
const std::string kK17 = kK16 + ", is_draft";
const std::string kK18 = kK17 + ", automation_id";
const std::string kK19 = kK18 + ", sidebar_hidden";
const std::string kK21 = kK19 + ", is_sidechat";

constexpr const char* kCreateInFlight =
    "CREATE TABLE IF NOT EXISTS in_flight_sessions ("
    "session_id TEXT PRIMARY KEY, cwd TEXT NOT NULL, sort_index INTEGER NOT NULL)";
// The CHECK on the primary key allows a single row, so there is at most one snapshot.
constexpr const char* kCreateSnapshot =
    "CREATE TABLE IF NOT EXISTS workspace_snapshot ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), snapshot_json TEXT NOT NULL, updated_at INTEGER NOT NULL)";
// No numbered step creates this table; it comes only from the statements run on every open.
constexpr const char* kCreateWorktreeRemovals =
    "CREATE TABLE IF NOT EXISTS worktree_removals (path TEXT PRIMARY KEY, sessions_json TEXT NOT NULL)";

// The index has one fixed name whatever its keys, so IF NOT EXISTS keeps an existing index even
// when it was built on an older key list.
std::string cover_index_sql(const std::string& keys, bool if_not_exists) {
  return std::string("CREATE INDEX ") + (if_not_exists ? "IF NOT EXISTS " : "") + "sessions_cwd_cover_idx ON sessions(" +
         keys + ")";
}

// Drop the cover index if it exists, then create it on `keys`.
Status rebuild_cover_index(sqlite::Connection& conn, const std::string& keys, bool if_not_exists) {
  // Without the drop, CREATE INDEX IF NOT EXISTS would find the old index by name and the new keys
  // would never take effect.
  TRY_STATUS(conn.exec("DROP INDEX IF EXISTS sessions_cwd_cover_idx"));
  return conn.exec(cover_index_sql(keys, if_not_exists));
}

Status ensure_columns(sqlite::Connection& conn, std::initializer_list<ColumnDecl> columns) {
  for (const auto& column : columns) TRY_STATUS(ensure_session_column(conn, column.name, column.declaration));
  return ok_status();
}

// Matches the raw text, so it counts on compact JSON: "role":"user" is found, while a space after
// the colon would not match. The same words quoted inside a message do not match either, because
// their quotes are escaped with backslashes there. Every row is rewritten, and an empty '[]' gives
// 0.
Status backfill_has_user_message(sqlite::Connection& conn) {
  return conn.exec(
      "UPDATE sessions SET has_user_message = CASE WHEN blocks_json <> '[]' AND blocks_json LIKE '%\"role\":\"user\"%' "
      "THEN 1 ELSE 0 END");
}

// Both patterns are tested over the whole transcript text, not block by block, and need the same
// compact JSON as the user message backfill.
Status backfill_is_draft(sqlite::Connection& conn) {
  return conn.exec(
      "UPDATE sessions SET is_draft = CASE WHEN blocks_json LIKE '%\"role\":\"user\"%' "
      "AND blocks_json LIKE '%\"draft\":true%' THEN 1 ELSE 0 END");
}

// Derives the flag from whether sidechat_json is present, giving the indexes a plain 0 or 1 to
// work with in place of the JSON text.
Status backfill_is_sidechat(sqlite::Connection& conn) {
  return conn.exec("UPDATE sessions SET is_sidechat = CASE WHEN sidechat_json IS NULL THEN 0 ELSE 1 END");
}

Status ensure_sidechat_columns(sqlite::Connection& conn) {
  return ensure_columns(conn, {{"sidechat_json", "TEXT"}, {"is_sidechat", "INTEGER NOT NULL DEFAULT 0"}});
}

using Step = std::function<Status(sqlite::Connection&)>;

// Every *add* of the historical steps is an ensure, so a step cut short runs
// again cleanly on the next open.
std::vector<Step> migration_steps() {
  // The position in this vector is the version: steps[0] is version 1. New steps go at the end,
  // because inserting or removing one would shift the numbers already recorded in existing
  // databases.
  std::vector<Step> steps;
  steps.push_back([](sqlite::Connection& c) -> Status {  // 1
    return c.exec(
        "CREATE TABLE IF NOT EXISTS sessions ("
        "id TEXT PRIMARY KEY, "
        "cwd TEXT NOT NULL, "
        "harness TEXT NOT NULL, "
        "model TEXT NOT NULL, "
        "model_settings TEXT NOT NULL DEFAULT '{}', "
        "runtime_mode TEXT NOT NULL, "
        "title TEXT NOT NULL, "
        "provider_session_id TEXT, "
        "blocks_json TEXT NOT NULL DEFAULT '[]', "
        "created_at INTEGER NOT NULL, "
        "updated_at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS sessions_cwd_updated_idx ON sessions(cwd, updated_at DESC);");
  });
  steps.push_back([](sqlite::Connection& c) -> Status { return ensure_columns(c, {{"branch", "TEXT"}}); });  // 2
  steps.push_back([](sqlite::Connection& c) -> Status {                                                     // 3
    return ensure_columns(c, {{"context_used", "INTEGER"}, {"context_window", "INTEGER"}});
  });
  steps.push_back([](sqlite::Connection& c) -> Status { return c.exec(kCreateInFlight); });  // 4
  steps.push_back([](sqlite::Connection& c) -> Status { return c.exec(kCreateSnapshot); });  // 5
  steps.push_back([](sqlite::Connection& c) -> Status {                                      // 6
    return ensure_columns(c, {{"archived", "INTEGER NOT NULL DEFAULT 0"}});
  });
  steps.push_back([](sqlite::Connection& c) -> Status { return ensure_columns(c, {{"worktree_cwd", "TEXT"}}); });  // 7
  steps.push_back([](sqlite::Connection& c) -> Status {                                                           // 8
    // The column is added and filled before the index on it is built, and the narrower index from
    // step 1 is dropped as the new one takes over its leading cwd key.
    TRY_STATUS(ensure_columns(c, {{"has_user_message", "INTEGER NOT NULL DEFAULT 0"}}));
    TRY_STATUS(backfill_has_user_message(c));
    TRY_STATUS(c.exec("DROP INDEX IF EXISTS sessions_cwd_updated_idx"));
    return c.exec(
        "CREATE INDEX IF NOT EXISTS sessions_cwd_listed_idx ON sessions(cwd, has_user_message, updated_at DESC)");
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 9
    TRY_STATUS(ensure_columns(c, {{"branch", "TEXT"},
                                  {"archived", "INTEGER NOT NULL DEFAULT 0"},
                                  {"has_user_message", "INTEGER NOT NULL DEFAULT 0"}}));
    // The cover index starts with the same three keys as the listed index and carries further
    // columns, so a query that needs only those columns can be answered without reading the table
    // rows.
    TRY_STATUS(c.exec("DROP INDEX IF EXISTS sessions_cwd_listed_idx"));
    return c.exec(cover_index_sql(kK9, true));
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 10
    TRY_STATUS(notes::notes_create_schema(c));
    return tasks::tasks_create_schema(c);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 11
    TRY_STATUS(ensure_columns(c, {{"pinned", "INTEGER NOT NULL DEFAULT 0"}}));
    return rebuild_cover_index(c, kK11, true);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 12
    TRY_STATUS(ensure_columns(c, {{"linked_work_item_json", "TEXT"}}));
    return rebuild_cover_index(c, kK12, true);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 13
    TRY_STATUS(notes::notes_create_schema(c));
    return tasks::tasks_create_schema(c);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 14
    TRY_STATUS(ensure_columns(c, {{"linked_work_item_json", "TEXT"},
                                  {"queued_messages_json", "TEXT"},
                                  {"queue_status", "TEXT"},
                                  {"provider_account_id", "TEXT"}}));
    // The queue and account columns are not part of the key list, so the index is rebuilt on the
    // same keys as in step 12.
    return rebuild_cover_index(c, kK12, true);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 15
    // Only adds the column; step 16 puts it into the cover index.
    return ensure_columns(c, {{"worktree_removed", "INTEGER NOT NULL DEFAULT 0"}});
  });
  // Adds no columns itself: worktree_cwd comes from step 7 and worktree_removed from step 15, and
  // the repair list ensures both as well.
  steps.push_back([](sqlite::Connection& c) -> Status { return rebuild_cover_index(c, kK16, false); });  // 16
  steps.push_back([](sqlite::Connection& c) -> Status {                                                 // 17
    TRY_STATUS(ensure_columns(c, {{"is_draft", "INTEGER NOT NULL DEFAULT 0"}}));
    // Filling the flag before the rebuild means the new index is built once on the final values,
    // not updated row by row by the UPDATE.
    TRY_STATUS(backfill_is_draft(c));
    return rebuild_cover_index(c, kK17, false);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 18
    TRY_STATUS(ensure_columns(c, {{"automation_id", "TEXT"}}));
    return rebuild_cover_index(c, kK18, false);
  });
  // No numbered step adds sidebar_hidden. It exists here because the repair list is applied before
  // step 9 on every pass, so removing it from that list would make this step fail.
  steps.push_back([](sqlite::Connection& c) -> Status { return rebuild_cover_index(c, kK19, false); });  // 19
  steps.push_back([](sqlite::Connection& c) -> Status {                                                 // 20
    TRY_STATUS(ensure_sidechat_columns(c));
    return backfill_is_sidechat(c);
  });
  steps.push_back([](sqlite::Connection& c) -> Status {  // 21
    // Repeats the work of step 20 before indexing, so that is_sidechat is present and agrees with
    // sidechat_json when both indexes are built.
    TRY_STATUS(ensure_sidechat_columns(c));
    TRY_STATUS(backfill_is_sidechat(c));
    TRY_STATUS(rebuild_cover_index(c, kK21, false));
    TRY_STATUS(c.exec("DROP INDEX IF EXISTS sessions_sidechat_list_idx"));
    // A partial index: it holds only rows with is_sidechat = 1, so SQLite can use it only for
    // queries whose condition implies that.
    return c.exec("CREATE INDEX sessions_sidechat_list_idx ON sessions(updated_at DESC, id) WHERE is_sidechat = 1");
  });
  return steps;
}

// A step and its schema_migrations row take effect together.
Status run_step(sqlite::Connection& conn, int version, const Step& step) {
  // If the step fails, its version row is not kept either, so the next open sees the lower version
  // and tries the step again.
  return sqlite::in_transaction(conn, [&]() -> Status {
    TRY_STATUS(step(conn));
    return conn.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)", version,
                        now_ms());
  });
}

// Each statement here must be harmless to repeat. CREATE TABLE IF NOT EXISTS leaves an existing
// table untouched, so a column added to one of these definitions reaches new databases only;
// existing ones need an ALTER as well.
Status every_open_statements(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(std::string(kCreateInFlight) + ";" + kCreateSnapshot + ";" + kCreateWorktreeRemovals));
  // inbox_ask is in neither the steps nor the repair list, so it has to be ensured here, before
  // the partial index that refers to it.
  TRY_STATUS(ensure_session_column(conn, "inbox_ask", "TEXT"));
  TRY_STATUS(conn.exec("CREATE INDEX IF NOT EXISTS sessions_legacy_inbox ON sessions(id) WHERE inbox_ask IS NOT NULL"));
  // Creates the indexes only where they are missing. A change to the keys would have no effect
  // here on a database that already has the index; that takes a new step that rebuilds it.
  TRY_STATUS(conn.exec(cover_index_sql(kK21, true) +
                       ";CREATE INDEX IF NOT EXISTS sessions_sidechat_list_idx ON sessions(updated_at DESC, id) "
                       "WHERE is_sidechat = 1"));
  TRY_STATUS(notes::notes_create_schema(conn));
  TRY_STATUS(tasks::tasks_create_schema(conn));
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS session_board_cards (session_id TEXT PRIMARY KEY, payload_json TEXT NOT NULL)"));
  // A reminder is pending while fired_at is NULL, and the partial index holds just those rows, so
  // fired ones do not enlarge it. The cascade works only on a connection with foreign key
  // enforcement switched on, as SQLite requires.
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS session_reminders ("
      "session_id TEXT PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE, "
      "due_at INTEGER NOT NULL CHECK (due_at > 0), "
      "fired_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS session_reminders_pending ON session_reminders(due_at) WHERE fired_at IS NULL;"));
  TRY_STATUS(automations::automations_create_schema(conn));
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS saved_prompts ("
      "id TEXT PRIMARY KEY, "
      "title TEXT NOT NULL, "
      "body TEXT NOT NULL, "
      "pinned INTEGER NOT NULL DEFAULT 0, "
      "use_count INTEGER NOT NULL DEFAULT 0, "
      "last_used_at INTEGER, "
      "created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL)"));
  // Neither this table nor session_panel refers to sessions, so deleting a session does not
  // cascade to them; their rows go through their own delete functions.
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS session_metadata ("
      "session_id TEXT PRIMARY KEY, "
      "label TEXT NOT NULL DEFAULT '', "
      "notes TEXT NOT NULL DEFAULT '', "
      "updated_at INTEGER NOT NULL)"));
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS session_panel ("
      "session_id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at INTEGER NOT NULL)"));
  TRY_STATUS(provider_sessions::provider_sessions_create_schema(conn));
  TRY_STATUS(orchestration_create_schema(conn));
  // The references form a chain: deleting a session removes its orvo_transcripts row, which in
  // turn removes its turns and blocks. Turns and blocks therefore need the transcript row to exist
  // first. Within a session both seq and block_id are unique among the blocks.
  return conn.exec(
      "CREATE TABLE IF NOT EXISTS orvo_transcripts ("
      "session_id TEXT PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE);"
      "CREATE TABLE IF NOT EXISTS orvo_turns ("
      "session_id TEXT NOT NULL REFERENCES orvo_transcripts(session_id) ON DELETE CASCADE, "
      "seq INTEGER NOT NULL, "
      "PRIMARY KEY (session_id, seq));"
      "CREATE TABLE IF NOT EXISTS orvo_blocks ("
      "session_id TEXT NOT NULL REFERENCES orvo_transcripts(session_id) ON DELETE CASCADE, "
      "seq INTEGER NOT NULL, "
      "block_id TEXT NOT NULL, "
      "block_json TEXT NOT NULL, "
      "search_text TEXT NOT NULL, "
      "is_user INTEGER NOT NULL, "
      "is_draft INTEGER NOT NULL, "
      "PRIMARY KEY (session_id, seq), "
      "UNIQUE (session_id, block_id));"
      "CREATE INDEX IF NOT EXISTS orvo_blocks_user ON orvo_blocks(session_id, is_user, is_draft);");
}

// Puts back the sessions of one interrupted removal whose folder still holds
// a checkout, or only forgets the row when git removed the folder.
Status recover_worktree_removal(sqlite::Connection& conn, const worktrees::WorktreeRemovalRow& row) {
  // Returning an error here leaves the journal row in place, because only the restore call at the
  // end deals with it.
  if (row.error) return make_error(*row.error);
  std::error_code ec;
  auto git_entry = std::filesystem::symlink_status(std::filesystem::path(row.path) / ".git", ec);
  // A missing path is a normal answer, meaning that the checkout is gone. Any other failure, such
  // as denied access, leaves the question open, so the row is kept and not treated as a finished
  // removal.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return make_error(ec.message());
  std::vector<worktrees::SessionBeforeRemoval> sessions;
  // The entry may be a file or a directory, since a linked git worktree has a .git file. When
  // there is none, the session list stays empty and the stored JSON is not even parsed.
  if (std::filesystem::exists(git_entry)) sessions = TRY(worktrees::parse_parked_sessions(row.sessions_json));
  return worktrees::restore_worktree_sessions(conn, row.path, sessions);
}

// Each journal row on its own: one that cannot be recovered stays for the
// next open and is reported, and the open goes on.
Status recover_worktree_removals(sqlite::Connection& conn) {
  // Failing to read the journal itself does fail the open; only errors of single rows are reported
  // and passed over.
  for (const auto& row : TRY(worktrees::read_worktree_removals(conn))) {
    if (auto recovered = recover_worktree_removal(conn, row); !recovered.ok())
      std::fprintf(stderr, "Could not recover worktree removal %s: %s\n", row.path.c_str(),
                   recovered.error().c_str());
  }
  return ok_status();
}

}  // namespace

Status ensure_session_column(sqlite::Connection& conn, std::string_view name, std::string_view declaration) {
  auto stmt = TRY(conn.prepare("SELECT COUNT(*) FROM pragma_table_info('sessions') WHERE name = ?1"));
  TRY_STATUS(stmt.bind(1, name));
  TRY(stmt.step());
  if (stmt.raw_integer(0) > 0) return ok_status();
  // SQLite cannot bind identifiers or declarations as parameters, so both are joined into the
  // statement text and must be constants from the code, never outside input.
  return conn.exec("ALTER TABLE sessions ADD COLUMN " + std::string(name) + " " + std::string(declaration));
}

Status run_schema_pass(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)"));
  int64_t version = 0;
  {
    // MAX over an empty table is NULL, which COALESCE turns into 0, so a new database runs every
    // step. As only the highest version counts, a gap among lower versions is not filled later.
    auto stmt = TRY(conn.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
    TRY(stmt.step());
    version = stmt.raw_integer(0);
  }
  auto steps = migration_steps();
  for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
    // Runs even when no step is due. It cannot come earlier on a new database, since step 1
    // creates the table it alters.
    if (n == 9) {
      for (const auto& column : kRepairList) TRY_STATUS(ensure_session_column(conn, column.name, column.declaration));
    }
    // With a recorded version of 10, steps 1 to 10 are skipped and 11 to 21 run; at 21 or above
    // none do.
    if (version < n) TRY_STATUS(run_step(conn, n, steps[n - 1]));
  }
  TRY_STATUS(every_open_statements(conn));
  return recover_worktree_removals(conn);
}

}  // namespace orvex::session_store
