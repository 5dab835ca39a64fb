/*
 * Opens the store on new, old, half-upgraded and damaged databases and checks what the open leaves
 * behind. Old states are built in two ways: `write_old` creates a file before the first open, or a
 * current store is opened, closed with `store_.reset()` and then altered through `cli`. The next
 * `open_store()` runs the upgrade steps and repairs, and the results are read back mostly as
 * sqlite3 output, where columns are split by `|` and NULL prints as nothing. A fully upgraded file
 * records 21 versions.
 */
#include <fstream>
#include <random>

#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

// A database as version 8 left it, written by the sqlite3 tool.
constexpr const char* kVersion8Schema =
    "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);"
    "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 8) "
    "INSERT INTO schema_migrations SELECT v, 1000 FROM n;"
    "CREATE TABLE sessions (id TEXT PRIMARY KEY, cwd TEXT NOT NULL, harness TEXT NOT NULL, model TEXT NOT NULL, "
    "model_settings TEXT NOT NULL DEFAULT '{}', runtime_mode TEXT NOT NULL, title TEXT NOT NULL, "
    "provider_session_id TEXT, blocks_json TEXT NOT NULL DEFAULT '[]', created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL, branch TEXT, context_used INTEGER, context_window INTEGER, "
    "archived INTEGER NOT NULL DEFAULT 0, worktree_cwd TEXT, has_user_message INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX sessions_cwd_listed_idx ON sessions(cwd, has_user_message, updated_at DESC);"
    "CREATE TABLE in_flight_sessions (session_id TEXT PRIMARY KEY, cwd TEXT NOT NULL, sort_index INTEGER NOT NULL);"
    "CREATE TABLE workspace_snapshot (id INTEGER PRIMARY KEY CHECK (id = 1), snapshot_json TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL);";

class SchemaTest : public StoreTest {
 protected:
  // The sqlite3 tool creates a missing file but not a missing directory, and before the first open
  // the directory does not exist yet.
  void write_old(const std::string& sql) {
    std::filesystem::create_directories(db_path_.parent_path());
    cli(sql);
  }
  // The names come in table order, so a column that lands in another position fails the comparison
  // as well as a missing one.
  std::string columns() { return cli("SELECT group_concat(name, ',') FROM pragma_table_info('sessions');"); }
};

TEST_F(SchemaTest, NewFileGetsTheWholeSchema) {
  ASSERT_FALSE(std::filesystem::exists(db_path_.parent_path()));
  open_store();
  // WAL mode is stored in the database file, which is why a separate sqlite3 process can see what
  // the store chose.
  EXPECT_EQ(cli("PRAGMA journal_mode;"), "wal\n");
  // The subquery sorts first because group_concat does not sort by itself.
  EXPECT_EQ(cli("SELECT group_concat(version, ',') FROM (SELECT version FROM schema_migrations ORDER BY version);"),
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21\n");
  EXPECT_EQ(columns(),
            "id,cwd,harness,model,model_settings,runtime_mode,title,provider_session_id,blocks_json,created_at,"
            "updated_at,branch,context_used,context_window,archived,worktree_cwd,has_user_message,pinned,"
            "linked_work_item_json,queued_messages_json,queue_status,provider_account_id,worktree_removed,is_draft,"
            "automation_id,sidebar_hidden,sidechat_json,is_sidechat,inbox_ask\n");
  // The name filter leaves out the index that SQLite makes on its own for the text primary key.
  EXPECT_EQ(cli("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
                "tbl_name = 'sessions' AND name NOT LIKE 'sqlite_%' ORDER BY name);"),
            "sessions_cwd_cover_idx,sessions_legacy_inbox,sessions_sidechat_list_idx\n");
  // A covering index lets a query be answered without visiting the table, so a column missing here
  // would cost a row lookup. The 20 names are counted again by the repair tests below.
  EXPECT_EQ(cli("SELECT group_concat(name, ',') FROM pragma_index_info('sessions_cwd_cover_idx');"),
            "cwd,has_user_message,updated_at,id,harness,model,runtime_mode,title,provider_session_id,created_at,"
            "branch,archived,pinned,linked_work_item_json,worktree_cwd,worktree_removed,is_draft,automation_id,"
            "sidebar_hidden,is_sidechat\n");
  // Feature and orchestration tables, column for column.
  struct Expect {
    const char* table;
    const char* columns;
  } tables[] = {
      {"in_flight_sessions", "session_id,cwd,sort_index"},
      {"workspace_snapshot", "id,snapshot_json,updated_at"},
      {"worktree_removals", "path,sessions_json"},
      {"session_board_cards", "session_id,payload_json"},
      {"session_reminders", "session_id,due_at,fired_at"},
      {"saved_prompts", "id,title,body,pinned,use_count,last_used_at,created_at,updated_at"},
      {"session_metadata", "session_id,label,notes,updated_at"},
      {"session_panel", "session_id,data,updated_at"},
      {"orvo_transcripts", "session_id"},
      {"orvo_turns", "session_id,seq"},
      {"orvo_blocks", "session_id,seq,block_id,block_json,search_text,is_user,is_draft"},
      {"orchestration_runs", "lead_id,state"},
      {"orchestration_sidebar", "lead_id,summary"},
      {"orchestration_workers", "session_id,lead_id"},
  };
  for (const auto& t : tables) {
    EXPECT_EQ(cli(std::string("SELECT group_concat(name, ',') FROM pragma_table_info('") + t.table + "');"),
              std::string(t.columns) + "\n")
        << t.table;
  }
  EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master WHERE name IN ('session_reminders_pending', 'orvo_blocks_user');"),
            "2\n");
}

TEST_F(SchemaTest, ReopeningChangesNothing) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("s1")).ok());
  store_.reset();
  open_store();
  // A second open must not record a step twice or rebuild tables that hold data.
  EXPECT_EQ(cli("SELECT count(*) FROM schema_migrations;"), "21\n");
  EXPECT_EQ(cli("SELECT id FROM sessions;"), "s1\n");
}

TEST_F(SchemaTest, VersionEightWithoutPinnedIsRepaired) {
  write_old(std::string(kVersion8Schema) +
            "INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, blocks_json, created_at, updated_at, "
            "has_user_message) VALUES ('old', '/p', 'codex', 'm', 'default', 'Old', '[{\"role\":\"user\"}]', 5, 6, 1);");
  open_store();
  // The added pinned column takes 0 for the existing row, and both times stay 5 and 6, so
  // upgrading does not make a session look recently changed.
  EXPECT_EQ(cli("SELECT id, title, pinned, created_at, updated_at FROM sessions;"), "old|Old|0|5|6\n");
  EXPECT_EQ(cli("SELECT count(*) FROM schema_migrations;"), "21\n");
  // The cover index replaces the older listing index that the version 8 schema brings along.
  EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master WHERE name IN ('sessions_cwd_listed_idx', 'sessions_cwd_updated_idx');"),
            "0\n");
  EXPECT_EQ(cli("SELECT count(*) FROM pragma_index_info('sessions_cwd_cover_idx');"), "20\n");
}

TEST_F(SchemaTest, StepCutShortRunsAgain) {
  // Version 2 with step 3 interrupted after its first column.
  write_old(
      "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);"
      "INSERT INTO schema_migrations VALUES (1, 1), (2, 2);"
      "CREATE TABLE sessions (id TEXT PRIMARY KEY, cwd TEXT NOT NULL, harness TEXT NOT NULL, model TEXT NOT NULL, "
      "model_settings TEXT NOT NULL DEFAULT '{}', runtime_mode TEXT NOT NULL, title TEXT NOT NULL, "
      "provider_session_id TEXT, blocks_json TEXT NOT NULL DEFAULT '[]', created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, branch TEXT, context_used INTEGER);"
      "INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, blocks_json, created_at, updated_at, "
      "context_used) VALUES ('keep', '/p', 'claude', 'm', 'default', 'Kept', "
      "'[{\"role\":\"user\",\"text\":\"hi\"}]', 1, 2, 7);");
  // Step 3 is not recorded, so it starts over on a table that already has context_used. Adding
  // that column again would fail with a duplicate name, so the step has to check which columns
  // exist.
  open_store();
  EXPECT_EQ(cli("SELECT count(*) FROM schema_migrations;"), "21\n");
  // The value 7 survives, context_window is new and prints as nothing, and has_user_message
  // becomes 1 because the stored blocks hold a user message.
  EXPECT_EQ(cli("SELECT id, context_used, context_window, has_user_message FROM sessions;"), "keep|7||1\n");
  auto listed = store_->list_by_project("/p");
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].title, "Kept");
}

TEST_F(SchemaTest, VersionTwentyOneWithoutSidebarHiddenGetsItBack) {
  open_store();
  store_.reset();
  // SQLite refuses to drop a column that an index uses, so the index goes first. The version table
  // still says 21, which means the repair has to look at the real columns and cannot rely on the
  // recorded version.
  cli("DROP INDEX sessions_cwd_cover_idx; ALTER TABLE sessions DROP COLUMN sidebar_hidden;");
  ASSERT_EQ(cli("SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'sidebar_hidden';"), "0\n");
  open_store();
  EXPECT_EQ(cli("SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'sidebar_hidden';"), "1\n");
  EXPECT_EQ(cli("SELECT count(*) FROM pragma_index_info('sessions_cwd_cover_idx');"), "20\n");
  // The repair adds no version row, so the count stays at 21.
  EXPECT_EQ(cli("SELECT count(*), max(applied_at) < 2000 FROM schema_migrations;").substr(0, 3), "21|");
}

TEST_F(SchemaTest, BackfillsOfOldVersions) {
  // Version 16: drafts are derived from the blocks.
  write_old(std::string(kVersion8Schema) +
            "ALTER TABLE sessions ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE sessions ADD COLUMN linked_work_item_json TEXT;"
            "ALTER TABLE sessions ADD COLUMN queued_messages_json TEXT;"
            "ALTER TABLE sessions ADD COLUMN queue_status TEXT;"
            "ALTER TABLE sessions ADD COLUMN provider_account_id TEXT;"
            "ALTER TABLE sessions ADD COLUMN worktree_removed INTEGER NOT NULL DEFAULT 0;"
            "WITH RECURSIVE n(v) AS (SELECT 9 UNION ALL SELECT v + 1 FROM n WHERE v < 16) "
            "INSERT INTO schema_migrations SELECT v, 1000 FROM n;"
            "INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, blocks_json, created_at, updated_at) "
            "VALUES ('draft', '/p', 'h', 'm', 'r', 't', '[{\"role\":\"user\",\"draft\":true}]', 1, 1), "
            "('sent', '/p', 'h', 'm', 'r', 't', '[{\"role\":\"user\"}]', 1, 1), "
            "('lone', '/p', 'h', 'm', 'r', 't', '[{\"role\":\"assistant\",\"draft\":true}]', 1, 1);");
  open_store();
  // `draft` has a user block marked as draft and gets 1. The same mark on an assistant block, as
  // in `lone`, does not count.
  EXPECT_EQ(cli("SELECT group_concat(id || '=' || is_draft, ',') FROM (SELECT * FROM sessions ORDER BY id);"),
            "draft=1,lone=0,sent=0\n");
}

TEST_F(SchemaTest, VersionNineteenMarksSideChats) {
  open_store();
  store_.reset();
  // Each row starts with the wrong flag, one in each direction. Removing the records after 19
  // makes the later steps run again although their columns exist, and the flag is worked out anew
  // from whether sidechat_json is NULL.
  cli("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, created_at, updated_at, sidechat_json, "
      "is_sidechat) VALUES ('a', '/p', 'h', 'm', 'r', 't', 1, 1, '{}', 0), ('b', '/p', 'h', 'm', 'r', 't', 1, 1, NULL, 1);"
      "DELETE FROM schema_migrations WHERE version > 19;");
  open_store();
  EXPECT_EQ(cli("SELECT group_concat(id || '=' || is_sidechat, ',') FROM (SELECT * FROM sessions ORDER BY id);"),
            "a=1,b=0\n");
  EXPECT_EQ(cli("SELECT max(version) FROM schema_migrations;"), "21\n");
}

TEST_F(SchemaTest, InterruptedWorktreeRemovals) {
  open_store();
  store_.reset();
  // The two folders decide the outcome: `gone` is never created on disk, while `kept` exists and
  // has a .git entry.
  auto gone = root_ / "gone-worktree";
  auto kept = root_ / "kept-worktree";
  std::filesystem::create_directories(kept / ".git");
  // The session row is in its detached state, with cwd `/main` as in the saved detached_cwd. The
  // saved JSON holds the values from before the removal, and the open has to copy them back.
  cli("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, created_at, updated_at, worktree_cwd, "
      "worktree_removed) VALUES ('w', '/main', 'h', 'm', 'r', 't', 1, 1, '" + kept.string() + "', 1);"
      "INSERT INTO worktree_removals VALUES ('" + gone.string() + "', 'not json'), ('" + kept.string() + "', "
      "'[{\"id\":\"w\",\"cwd\":\"" + kept.string() + "\",\"worktree_cwd\":null,\"branch\":\"feature\","
      "\"provider_session_id\":\"p1\",\"context_used\":3,\"context_window\":9,\"in_flight_cwd\":\"" + kept.string() +
      "\",\"in_flight_sort_index\":0,\"detached_cwd\":\"/main\"}]');");
  open_store();
  // The entry for the missing folder is cleared although its JSON is unreadable, since no session
  // needs restoring from it. The other one is cleared after its session is restored.
  EXPECT_EQ(cli("SELECT count(*) FROM worktree_removals;"), "0\n");
  EXPECT_EQ(cli("SELECT cwd, worktree_cwd IS NULL, branch, provider_session_id, worktree_removed FROM sessions;"),
            kept.string() + "|1|feature|p1|0\n");
  // The session was in flight when the removal began, so its entry comes back too, from
  // in_flight_cwd and in_flight_sort_index.
  EXPECT_EQ(cli("SELECT session_id, sort_index FROM in_flight_sessions;"), "w|0\n");

  // A row that cannot be recovered stays for the next open, and neither stops
  // the open nor keeps the other rows from being recovered.
  store_.reset();
  auto other = root_ / "other-worktree";
  std::filesystem::create_directories(other / ".git");
  // Detaches the restored session again and queues three removals: an existing folder with
  // unreadable JSON, a path that is a blob and not text, and one that can be restored.
  cli("UPDATE sessions SET worktree_removed = 1, cwd = '/main', worktree_cwd = '" + other.string() + "';"
      "INSERT INTO worktree_removals VALUES ('" + kept.string() + "', 'not json'), (x'ff', '[]'), ('" +
      other.string() + "', '[{\"id\":\"w\",\"cwd\":\"" + other.string() + "\",\"worktree_cwd\":null,"
      "\"branch\":null,\"provider_session_id\":null,\"context_used\":null,\"context_window\":null,"
      "\"in_flight_cwd\":null,\"in_flight_sort_index\":null,\"detached_cwd\":\"/main\"}]');");
  open_store();
  // `quote` makes the blob path printable as X'FF'. Sorting by sessions_json puts `[]` before `not
  // json`, because `[` comes before `n`.
  EXPECT_EQ(cli("SELECT quote(path), sessions_json FROM worktree_removals ORDER BY sessions_json;"),
            "X'FF'|[]\n'" + kept.string() + "'|not json\n");
  EXPECT_EQ(cli("SELECT cwd, worktree_removed FROM sessions;"), other.string() + "|0\n");
}

TEST_F(SchemaTest, CorruptFileStopsTheOpenAndStaysAsItWas) {
  std::filesystem::create_directories(db_path_.parent_path());
  std::string garbage(8192, '\0');
  // The fixed seed gives the same bytes on each run, so the check does not depend on luck. The
  // result lacks the header text that SQLite looks for at the start of a file.
  std::mt19937 rng(7);
  for (auto& c : garbage) c = static_cast<char>(rng());
  { std::ofstream(db_path_, std::ios::binary) << garbage; }
  auto failed = SessionStore::open_at(db_path_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "file is not a database");
  // The file is compared byte by byte, so an open that truncated it or wrote a fresh header would
  // be noticed.
  std::ifstream in(db_path_, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, garbage);
}

TEST_F(SchemaTest, OrchestrationUpgradeRunsOnceOnTheOpenThatCreatesTheSummaries) {
  open_store();
  store_.reset();
  // A missing orchestration_sidebar table is what sets off the upgrade. It has three sources to
  // deal with: a readable run, an unreadable run that must not stop the open, and a user block
  // that names a lead.
  cli("DROP TABLE orchestration_sidebar; DELETE FROM orchestration_workers;"
      "INSERT INTO orchestration_runs VALUES ('L1', '{\"status\":\"active\",\"tasks\":[{\"sessionId\":\"w1\","
      "\"status\":\"running\",\"title\":\"T\"}]}'), ('L2', 'not json');"
      "INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, blocks_json, created_at, updated_at) "
      "VALUES ('w2', '/p', 'h', 'm', 'r', 't', '[{\"role\":\"user\",\"orchestrationLeadId\":\"L3\"}]', 1, 1);");
  open_store();
  // Each task in the summary has harness and model, set to null when the run lacks them. L2 gets
  // no summary.
  EXPECT_EQ(cli("SELECT lead_id, summary FROM orchestration_sidebar;"),
            "L1|{\"status\":\"active\",\"tasks\":[{\"harness\":null,\"model\":null,\"sessionId\":\"w1\","
            "\"status\":\"running\",\"title\":\"T\"}]}\n");
  // w1 comes from the task list of L1, without a session row of that name, and w2 comes from its
  // own first block.
  EXPECT_EQ(cli("SELECT group_concat(session_id || '>' || lead_id, ',') FROM "
                "(SELECT * FROM orchestration_workers ORDER BY session_id);"),
            "w1>L1,w2>L3\n");
  store_.reset();
  // Both tables are emptied but still exist, so the next open must not fill them again. A check
  // for empty tables in place of a missing one would fail here.
  cli("DELETE FROM orchestration_sidebar; DELETE FROM orchestration_workers;");
  open_store();
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_sidebar;"), "0\n");
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_workers;"), "0\n");
}

TEST_F(SchemaTest, FeatureTableKeysHold) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("s1")).ok());
  store_.reset();
  auto out = cli(
      "PRAGMA foreign_keys = ON;"
      "INSERT INTO session_reminders VALUES ('s1', 10, NULL);"
      "INSERT INTO orvo_transcripts VALUES ('s1');"
      "INSERT INTO orvo_turns VALUES ('s1', 0);"
      "INSERT INTO orvo_blocks VALUES ('s1', 0, 'b', '{}', '', 1, 0);"
      "INSERT INTO session_metadata VALUES ('s1', 'l', 'n', 1);"
      "DELETE FROM sessions WHERE id = 's1';"
      "SELECT (SELECT count(*) FROM session_reminders) || (SELECT count(*) FROM orvo_blocks) || "
      "(SELECT count(*) FROM orvo_turns) || (SELECT count(*) FROM session_metadata);");
  // The digits are the counts of reminders, blocks, turns and metadata. The first three go with
  // the session, while the metadata row outlives it.
  EXPECT_EQ(out, "0001\n");
}

}  // namespace
}  // namespace orvex::session_store::testing
