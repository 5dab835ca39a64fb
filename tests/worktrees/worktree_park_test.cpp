// Parking and restoring the sessions of a removed worktree on a database of
// the three tables, rows planted and read with the sqlite3 program.
#include <gtest/gtest.h>

#include "session_store/store_fixture.h"
#include "support/temp_dir.h"
#include "worktrees/worktree_restore.h"

namespace orvex::worktrees {
namespace {

// Parks sessions, restores them and reads the journal, calling the functions directly on a small
// database. Parking writes the old values of the sessions to worktree_removals, then points the
// rows at the main folder; restoring uses those records to put back what has not changed since,
// and deletes the journal row. Rows are planted and read through the sqlite3 program, so the
// checks see what was committed and not the state of the tested connection.
class WorktreeParkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Session a has every column filled and an in-flight row. Session b has an empty worktree_cwd
    // next to NULL columns, so the tests can tell "" and NULL apart.
    cli("CREATE TABLE sessions (id TEXT PRIMARY KEY, cwd TEXT NOT NULL, worktree_cwd TEXT, branch TEXT, "
        "provider_session_id TEXT, context_used INTEGER, context_window INTEGER, "
        "worktree_removed INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE in_flight_sessions (session_id TEXT PRIMARY KEY, cwd TEXT NOT NULL, sort_index INTEGER NOT NULL);"
        "CREATE TABLE worktree_removals (path TEXT PRIMARY KEY, sessions_json TEXT NOT NULL);"
        "INSERT INTO sessions VALUES ('a', '/wt/a', '/wt', 'feature', 'p1', 3, 9, 0), "
        "('b', '/wt', '', NULL, NULL, NULL, NULL, 0);"
        "INSERT INTO in_flight_sessions VALUES ('a', '/wt/a', 2);");
    auto opened = sqlite::Connection::open(db.string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    conn.emplace(std::move(opened).value());
  }
  std::string cli(const std::string& sql) { return session_store::testing::sqlite_cli(db, sql); }
  test::TempDir dir;
  // Built from dir, so it must be declared after it.
  std::filesystem::path db = dir / "orvex.db";
  // Optional, because the tables must exist before it opens and one test replaces it.
  std::optional<sqlite::Connection> conn;
};

TEST_F(WorktreeParkTest, ParkThenRestoreOnlyWhatStillMatches) {
  // "missing" has no row and is skipped without an error, hence two records.
  auto parked = park_worktree_sessions(*conn, "/wt", "/main", {"a", "missing", "b"});
  ASSERT_TRUE(parked.ok()) << parked.error();
  ASSERT_EQ(parked->size(), 2u);
  // Both rows move to /main and lose branch, provider id and context. The empty worktree_cwd of b
  // is filled with its old folder /wt, while a keeps the value it had.
  EXPECT_EQ(cli("SELECT id, cwd, worktree_cwd, ifnull(branch,'-'), ifnull(provider_session_id,'-'), "
                "ifnull(context_used,'-'), worktree_removed FROM sessions ORDER BY id;"),
            "a|/main|/wt|-|-|-|1\nb|/main|/wt|-|-|-|1\n");
  EXPECT_EQ(cli("SELECT count(*) FROM in_flight_sessions;"), "0\n");
  // The journal holds the values from before the park, with "" and null kept apart. detached_cwd
  // is the folder the park assigned.
  EXPECT_EQ(cli("SELECT path, sessions_json FROM worktree_removals;"),
            R"(/wt|[{"id":"a","cwd":"/wt/a","worktree_cwd":"/wt","branch":"feature","provider_session_id":"p1",)"
            R"("context_used":3,"context_window":9,"in_flight_cwd":"/wt/a","in_flight_sort_index":2,)"
            R"("detached_cwd":"/main"},{"id":"b","cwd":"/wt","worktree_cwd":"","branch":null,)"
            R"("provider_session_id":null,"context_used":null,"context_window":null,"in_flight_cwd":null,)"
            R"("in_flight_sort_index":null,"detached_cwd":"/main"}])" "\n");

  // The stored text reads back as what was parked; b was moved on since.
  auto stored = parse_parked_sessions(cli("SELECT sessions_json FROM worktree_removals;"));
  ASSERT_TRUE(stored.ok()) << stored.error();
  // The cwd of b no longer equals its detached_cwd /main, so the restore must leave that row as it
  // is.
  cli("UPDATE sessions SET cwd = '/elsewhere' WHERE id = 'b';");
  ASSERT_TRUE(restore_worktree_sessions(*conn, "/wt", *stored).ok());
  EXPECT_EQ(cli("SELECT id, cwd, ifnull(worktree_cwd,'-'), ifnull(branch,'-'), ifnull(context_window,'-'), "
                "worktree_removed FROM sessions ORDER BY id;"),
            "a|/wt/a|/wt|feature|9|0\nb|/elsewhere|/wt|-|-|1\n");
  EXPECT_EQ(cli("SELECT session_id, cwd, sort_index FROM in_flight_sessions;"), "a|/wt/a|2\n");
  // The journal row goes even though b was skipped.
  EXPECT_EQ(cli("SELECT count(*) FROM worktree_removals;"), "0\n");
}

TEST_F(WorktreeParkTest, AFailedRestoreRollsBackWhole) {
  auto parked = park_worktree_sessions(*conn, "/wt", "/main", {"a", "b"});
  ASSERT_TRUE(parked.ok());
  // The session rows can still be updated, but the in-flight row of a has nowhere to go, so the
  // restore fails part of the way through.
  cli("DROP TABLE in_flight_sessions;");
  conn.reset();
  conn.emplace(std::move(sqlite::Connection::open(db.string())).value());
  auto restored = restore_worktree_sessions(*conn, "/wt", *parked);
  ASSERT_FALSE(restored.ok());
  // Both sessions are still parked and the journal row remains, so the records needed for another
  // restore are not lost.
  EXPECT_EQ(cli("SELECT id, cwd, worktree_removed FROM sessions ORDER BY id;"), "a|/main|1\nb|/main|1\n");
  EXPECT_EQ(cli("SELECT count(*) FROM worktree_removals;"), "1\n");
}

TEST_F(WorktreeParkTest, AStaleJournalRowStopsTheParkAndChangesNothing) {
  // The path is the journal's primary key, so a row left for /wt makes the park's own insert fail
  // and undoes the rest of it.
  cli("INSERT INTO sessions VALUES ('c', '/elsewhere', '/wt/c', NULL, NULL, NULL, NULL, 0);"
      "INSERT INTO worktree_removals VALUES ('/wt', '[]');");
  const std::string before = cli("SELECT * FROM sessions ORDER BY id; SELECT * FROM in_flight_sessions;");
  auto parked = park_worktree_sessions(*conn, "/wt", "/main", {"a", "c"});
  ASSERT_FALSE(parked.ok());
  EXPECT_EQ(parked.error(), "UNIQUE constraint failed: worktree_removals.path");
  EXPECT_EQ(cli("SELECT * FROM sessions ORDER BY id; SELECT * FROM in_flight_sessions;"), before);
  EXPECT_EQ(cli("SELECT sessions_json FROM worktree_removals;"), "[]\n");

  // Without the stale row, a session working elsewhere keeps its folder.
  cli("DELETE FROM worktree_removals;");
  // The cwd of c lies outside /wt and stays, but the session is still flagged as having lost its
  // worktree.
  parked = park_worktree_sessions(*conn, "/wt", "/main", {"c"});
  ASSERT_TRUE(parked.ok()) << parked.error();
  EXPECT_EQ(cli("SELECT cwd, worktree_cwd, worktree_removed FROM sessions WHERE id = 'c';"), "/elsewhere|/wt/c|1\n");
}

TEST_F(WorktreeParkTest, SnapshotReadsTheSessionWithItsInFlightRow) {
  auto a = read_session_before_removal(*conn, "a");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->in_flight_cwd, "/wt/a");
  EXPECT_EQ(a->in_flight_sort_index, 2);
  EXPECT_EQ(a->context_window, 9);
  // Empty until a park assigns a folder.
  EXPECT_EQ(a->detached_cwd, "");
  auto b = read_session_before_removal(*conn, "b");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->in_flight_cwd, std::nullopt);
  EXPECT_EQ(b->in_flight_sort_index, std::nullopt);
  EXPECT_EQ(b->worktree_cwd, "");
  // A single read reports an unknown id as an error, whereas the park skips it.
  EXPECT_EQ(read_session_before_removal(*conn, "nobody").error(), "Query returned no rows");
  // SQLite keeps text in an INTEGER column when it cannot convert it, so the reader has to refuse
  // the type itself.
  cli("UPDATE sessions SET context_used = 'many' WHERE id = 'a';");
  EXPECT_FALSE(read_session_before_removal(*conn, "a").ok());
}

TEST_F(WorktreeParkTest, JournalRowsReadOneByOne) {
  cli("INSERT INTO worktree_removals VALUES ('/one', '[]'), ('/two', x'5b5d'), ('/three', '[1]');");
  // An unreadable row carries its own error while the call as a whole succeeds, so one bad row
  // does not hide the others.
  auto rows = read_worktree_removals(*conn);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].path, "/one");
  EXPECT_EQ((*rows)[0].error, std::nullopt);
  EXPECT_EQ((*rows)[1].path, "/two");
  EXPECT_NE((*rows)[1].error, std::nullopt);  // a blob is not text
  // Handed over as stored; whether the text describes sessions is not judged at this step.
  EXPECT_EQ((*rows)[2].sessions_json, "[1]");
  cli("DELETE FROM worktree_removals;");
  EXPECT_TRUE(read_worktree_removals(*conn)->empty());
}

TEST(ParkedSessions, RecordsReadWithTheReadersMessages) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // Nullable fields may be left out, detached_cwd may not. Columns count from 1 and point to where
  // reading stopped: 22 is the brace closing the record, 60 the last digit of 1.5. A record
  // written as an array needs all 10 elements.
  std::vector<Case> cases = {
      {R"([{"id":"a","cwd":"/c","detached_cwd":"/d"}])", "ok 1"},
      {R"([{"id":"a","cwd":"/c"}])", "err missing field `detached_cwd` at line 1 column 22"},
      {R"([{"id":"a","cwd":"/c","detached_cwd":"/d","context_used":1.5}])",
       "err invalid type: floating point `1.5`, expected i64 at line 1 column 60"},
      {R"([["a","/c",null,null,null,null,null,null,null]])",
       "err invalid length 9, expected struct SessionBeforeRemoval with 10 elements at line 1 column 46"},
      {"not json", "err expected ident at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto r = parse_parked_sessions(c.text);
    EXPECT_EQ(r.ok() ? "ok " + std::to_string(r->size()) : "err " + r.error(), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace orvex::worktrees
