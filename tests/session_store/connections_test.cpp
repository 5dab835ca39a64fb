/*
 * Exercises the two SQLite connections of the store, a writer and a read-only reader, each behind
 * its own lock. Writes and ping take the writer; reads take the reader and turn to the writer when
 * the reader slot is empty. A lock whose holder failed with an exception stays broken and reports
 * a fixed message, which lets a test see which connection a call used. Further tests cover nested
 * transactions, the SQL byte length function and transcript search.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/sqlite.h"
#include "framework/state.h"
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

using ConnectionsTest = StoreTest;

// A holder of a lock that fails abnormally while holding it.
template <class Lock>
void fail_while_holding(Lock& lock) {
  // Unwinding destroys the guard while the exception is in flight, which is what marks the lock as
  // broken. The exception is caught here, so the calling test carries on with the broken lock.
  try {
    auto guard = lock.lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(ConnectionsTest, OpenRegistersTheStoreUnderTheDataFolder) {
  framework::StateRegistry states;
  auto status = SessionStore::open(states);
  ASSERT_TRUE(status.ok()) << status.error();
  auto store = states.get<SessionStore>();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->path(), db_path_);
  EXPECT_TRUE(std::filesystem::exists(db_path_));
  // The journal mode is stored in the database file, so a separate connection sees the mode the
  // store chose.
  EXPECT_EQ(cli("PRAGMA journal_mode;"), "wal\n");
}

TEST_F(ConnectionsTest, ReadersAreReadOnlyAndSeeCommittedWrites) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("s1")).ok());
  // The row itself would be valid, so the refusal can come only from the connection being
  // read-only.
  auto attempt = store_->with_reader([](sqlite::Connection& conn) {
    return conn.exec("INSERT INTO in_flight_sessions VALUES ('x', '/p', 0)");
  });
  ASSERT_FALSE(attempt.ok());
  EXPECT_EQ(attempt.error(), "attempt to write a readonly database");
  auto got = store_->get("s1");
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->title, "Title s1");
}

// The two flags prove the order: answered must stay false while the guard is held, and released
// must already be true when ping returns.
TEST_F(ConnectionsTest, PingWaitsForTheWriterHolder) {
  open_store();
  std::atomic<bool> released{false};
  auto guard = store_->lock_writer();
  ASSERT_TRUE(guard.ok());
  std::atomic<bool> answered{false};
  std::thread pinger([&] {
    auto status = store_->ping();
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(released.load());
    answered = true;
  });
  // The pause gives the thread time to reach the lock. A ping that did not wait would have set
  // answered by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(answered.load());
  // The flag is set before the guard is dropped. In the reverse order the pinger could wake up and
  // still read false.
  released = true;
  { auto drop = std::move(guard).value(); }
  pinger.join();
  EXPECT_TRUE(answered.load());
}

TEST_F(ConnectionsTest, BrokenWriterFailsWritesButNotReads) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("s1")).ok());
  fail_while_holding(store_->writer_lock());
  // Asking twice shows that reporting the broken lock does not clear it.
  for (int i = 0; i < 2; ++i) {
    auto ping = store_->ping();
    ASSERT_FALSE(ping.ok());
    EXPECT_EQ(ping.error(), "Session store is locked");
  }
  auto saved = store_->upsert(record("s2"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Session store is locked");
  EXPECT_EQ(store_->set_pinned("s1", true).error(), "Session store is locked");
  auto listed = store_->list_by_project("/work/app");
  ASSERT_TRUE(listed.ok()) << listed.error();
  // One row is listed because s1 was saved before the lock broke and s2 was refused.
  EXPECT_EQ(listed->size(), 1u);
}

TEST_F(ConnectionsTest, BrokenReaderIsReportedWithoutTryingTheWriter) {
  open_store();
  // A broken reader lock is reported as such, and a read does not switch to the writer, although
  // the ping below shows the writer still works.
  fail_while_holding(store_->reader_lock());
  auto got = store_->get("s1");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Session read store is locked");
  EXPECT_TRUE(store_->ping().ok());
}

TEST_F(ConnectionsTest, EmptyReaderSlotFallsBackToTheWriter) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("s1")).ok());
  {
    // This empties the slot while the lock itself stays healthy, unlike a broken lock. The inner
    // scope releases the guard before the next read needs it.
    auto guard = store_->reader_lock().lock();
    ASSERT_TRUE(guard.ok());
    (**guard).reset();
  }
  auto got = store_->get("s1");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->has_value());
  // Breaking the writer now makes the read fail with the writer's message, which proves that the
  // fallback read went there.
  fail_while_holding(store_->writer_lock());
  EXPECT_EQ(store_->get("s1").error(), "Session store is locked");
}

TEST_F(ConnectionsTest, OctetLengthCountsBytes) {
  open_store();
  auto value = store_->with_reader([](sqlite::Connection& conn) -> Result<std::string> {
    // The four columns are 1 for NULL staying NULL, 3 for one plain byte plus a two-byte letter, 2
    // for the blob, and 4 for the number counted as the text 12.5.
    auto stmt = TRY(conn.prepare(
        "SELECT octet_length(NULL) IS NULL, octet_length('h\xc3\xa9'), octet_length(x'0001'), octet_length(12.5)"));
    TRY(stmt.step());
    return std::to_string(stmt.raw_integer(0)) + "," + std::to_string(stmt.raw_integer(1)) + "," +
           std::to_string(stmt.raw_integer(2)) + "," + std::to_string(stmt.raw_integer(3));
  });
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value, "1,3,2,4");
}

// Space around the JSON is accepted. Text that does not parse gives nothing, just like a missing
// column, rather than an error.
TEST_F(ConnectionsTest, JsonColumnsParseOrGiveNothing) {
  EXPECT_EQ(N(parse_json_column(std::string(" {\"a\":1} "))), NJ({{"a", 1}}));
  EXPECT_FALSE(parse_json_column(std::string("plain words")).has_value());
  EXPECT_FALSE(parse_json_column(std::nullopt).has_value());
}

TEST_F(ConnectionsTest, NestedTransactionsUseSavepoints) {
  open_store();
  auto status = store_->with_writer([](sqlite::Connection& conn) -> Status {
    // SQLite refuses a BEGIN inside an open transaction, so the inner call has to use a savepoint.
    // Its error undoes row b alone; the outer function does not pass the error on, returns ok and
    // commits row a.
    return sqlite::in_transaction(conn, [&]() -> Status {
      TRY_STATUS(conn.exec("INSERT INTO in_flight_sessions VALUES ('a', '/p', 0)"));
      auto inner = sqlite::in_transaction(conn, [&]() -> Status {
        TRY_STATUS(conn.exec("INSERT INTO in_flight_sessions VALUES ('b', '/p', 1)"));
        return make_error("inner failed");
      });
      EXPECT_FALSE(inner.ok());
      return ok_status();
    });
  });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(cli("SELECT group_concat(session_id) FROM in_flight_sessions;"), "a\n");
}

}  // namespace
}  // namespace orvex::session_store::testing

namespace orvex::session_store::testing {
namespace {

// The orvo transcript reads: a plain substring of the lowered query, in
// transcript order, capped at 1000; the same answers on the writer when the
// reader slot is empty.
TEST_F(ConnectionsTest, OrvoTranscriptReadsOnTheReaderOrTheWriter) {
  open_store();
  ASSERT_TRUE(store_->upsert(record("o1")).ok());
  // One transaction around all the inserts avoids a separate commit for each of the 1005 rows.
  std::string sql = "BEGIN; INSERT INTO orvo_transcripts VALUES ('o1');";
  for (int i = 0; i < 1005; ++i) {
    // The sequence number is 1005 - i, so b1004 gets 1 and b0 gets 1005, the reverse of insertion
    // order. Block b3 lacks the phrase, which leaves 1004 matches, just above the cap of 1000.
    std::string text = i == 3 ? "other words" : "a 100% deep dive " + std::to_string(i);
    sql += "INSERT INTO orvo_blocks VALUES ('o1', " + std::to_string(1005 - i) + ", 'b" + std::to_string(i) +
           "', '{}', '" + text + "', 0, 0);";
  }
  cli(sql + "COMMIT;");
  auto check = [&] {
    auto exists = store_->read_orvo_transcript_exists("o1");
    ASSERT_TRUE(exists.ok()) << exists.error();
    EXPECT_TRUE(*exists);
    EXPECT_FALSE(*store_->read_orvo_transcript_exists("none"));
    // The leading spaces must be trimmed and the letters lowered before this can match, since the
    // stored text has a single space before "deep".
    auto found = store_->read_orvo_session_find("  DEEP Dive 100", "o1");
    ASSERT_TRUE(found.ok()) << found.error();
    // 100 and 1000..1004 hold "deep dive 100"; the lowest seq comes first.
    EXPECT_EQ(*found, (std::vector<std::string>{"b1004", "b1003", "b1002", "b1001", "b1000", "b100"}));
    auto capped = store_->read_orvo_session_find("% deep", "o1");
    ASSERT_TRUE(capped.ok());
    EXPECT_EQ(capped->size(), 1000u);
    // A blank query finds nothing rather than matching every block.
    EXPECT_TRUE(store_->read_orvo_session_find(" \t ", "o1")->empty());
  };
  check();
  {
    auto guard = store_->reader_lock().lock();
    ASSERT_TRUE(guard.ok());
    (**guard).reset();
  }
  check();
}

}  // namespace
}  // namespace orvex::session_store::testing
