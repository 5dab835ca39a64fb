// The activity database on real SQLite files: schema and migration at open,
// the open-failure state, and the store operations.
#include "activity/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "common/clock.h"
#include "common/sqlite.h"
#include "json/codec.h"
#include "support/child_process.h"
#include "support/sqlite_rows.h"
#include "support/temp_dir.h"

namespace orvex::activity {
namespace {

namespace fs = std::filesystem;

// Runs the sqlite3 shell in a process of its own, so a check sees what has been committed to the
// file and not what the store's connection holds. Each output row ends with a newline, which is
// why expected strings do too. A failing statement marks the test failed but does not stop it.
std::string sqlite_cli(const fs::path& db, const std::string& sql) {
  auto r = test::run_child({"/usr/bin/sqlite3", db.string(), sql});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Fills the fields that most tests don't care about and leaves branch and duration_ms unset. The
// text is built from e.block_id and not from block, because block has already been moved from by
// then. For example, "block-1" gives "text of block-1".
NewEvent event_of(std::int64_t ts, std::string kind, std::string block) {
  NewEvent e;
  e.ts = ts;
  e.kind = std::move(kind);
  e.block_id = std::move(block);
  e.session_id = "s1";
  e.harness = "claude";
  e.cwd = "/home/me/orvex";
  e.text = "text of " + e.block_id;
  return e;
}

// Gives each test a temporary folder with one fixed database path inside. Nothing is opened until
// a test calls open(), so a test can first put something else at the path. A second connection or
// the sqlite3 shell reaches the same file through path().
class ActivityStore : public ::testing::Test {
 protected:
  fs::path path() const { return dir_ / "activity.db"; }
  std::shared_ptr<ActivityDb> open() { return activity_db_connect(path().string()); }
  test::TempDir dir_;
};

TEST_F(ActivityStore, FirstOpenMakesFolderTablesIndexesAndWal) {
  // Neither "a" nor "b" exists yet, so the open has to create the whole chain of folders before
  // SQLite can create the file.
  fs::path nested = dir_ / "a" / "b" / "activity.db";
  auto db = activity_db_connect(nested.string());
  ASSERT_FALSE(db->open_failure()) << *db->open_failure();
  // The filter drops SQLite's own entries, such as the sequence table that AUTOINCREMENT brings.
  // Sorting by name mixes tables and indexes, so the expected text has to follow that order when
  // either is added.
  std::string names = sqlite_cli(nested, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_EQ(names,
            "table|activity_events\nindex|activity_events_ts_idx\ntable|activity_notes\n"
            "index|activity_notes_hourly_idx\nindex|activity_notes_ts_idx\ntable|activity_summaries\n"
            "table|phone_devices\ntable|phone_usage\nindex|phone_usage_end_idx\n");
  // WAL mode is recorded in the database file itself, so a separate process can see that the open
  // switched it on.
  EXPECT_EQ(sqlite_cli(nested, "PRAGMA journal_mode"), "wal\n");
  EXPECT_EQ(sqlite_cli(nested, "SELECT group_concat(name, ',') FROM pragma_table_info('activity_notes')"),
            "id,ts,first_event_id,last_event_id,body,kind,span_start,span_end\n");
  // The index is unique only over rows whose kind is 'hourly'. One hour can therefore hold one
  // hourly note, while prompts notes stay free to repeat.
  std::string schema = sqlite_cli(nested, ".schema activity_notes");
  EXPECT_NE(schema.find("CREATE UNIQUE INDEX activity_notes_hourly_idx ON activity_notes (kind, span_start) WHERE "
                        "kind = 'hourly'"),
            std::string::npos)
      << schema;
}

// Builds each older table shape by hand with one row in it, then opens it through the store. The
// columns must end up in the same order as in a new database, and the old row must survive.
TEST_F(ActivityStore, OldNotesTablesGainTheMissingColumnsInOrder) {
  struct Case {
    const char* name;
    const char* create;
  } cases[] = {
      {"five columns",
       "CREATE TABLE activity_notes (id INTEGER PRIMARY KEY AUTOINCREMENT, ts INTEGER NOT NULL, first_event_id "
       "INTEGER NOT NULL, last_event_id INTEGER NOT NULL, body TEXT NOT NULL)"},
      {"kind already there",
       "CREATE TABLE activity_notes (id INTEGER PRIMARY KEY AUTOINCREMENT, ts INTEGER NOT NULL, first_event_id "
       "INTEGER NOT NULL, last_event_id INTEGER NOT NULL, body TEXT NOT NULL, kind TEXT NOT NULL DEFAULT 'prompts')"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fs::path file = dir / "activity.db";
    sqlite_cli(file, std::string(c.create) + "; INSERT INTO activity_notes (ts, first_event_id, last_event_id, body) "
                                              "VALUES (5, 1, 2, 'old note');");
    // The first pass migrates the table and the second opens a table already migrated. SQLite
    // refuses to add a column that exists, so the open must check for each column before adding
    // it.
    for (int start = 0; start < 2; ++start) {
      auto db = activity_db_connect(file.string());
      ASSERT_FALSE(db->open_failure()) << c.name << ": " << *db->open_failure();
      EXPECT_EQ(sqlite_cli(file, "SELECT group_concat(name, ',') FROM pragma_table_info('activity_notes')"),
                "id,ts,first_event_id,last_event_id,body,kind,span_start,span_end\n")
          << c.name;
      auto list = activity_list_range(*db, 0, 10);
      ASSERT_TRUE(list.ok()) << list.error();
      ASSERT_EQ(list->notes.size(), 1u) << c.name;
      // The old row reads back as kind "prompts" in both cases, once from the added column's
      // default and once from the existing one. The span columns are null for it, so their keys
      // are left out of the JSON.
      EXPECT_EQ(json::to_json(list->notes[0]).value(),
                R"({"id":1,"ts":5,"firstEventId":1,"lastEventId":2,"body":"old note","kind":"prompts"})")
          << c.name;
    }
  }
}

// A failed open still returns a usable handle that carries the failure text, and every operation
// called below must answer with exactly that text instead of crashing or reporting an error of its
// own.
TEST_F(ActivityStore, UnopenableFileKeepsItsFailureForEveryOperation) {
  fs::create_directories(path());  // activity.db is a folder
  // Capturing has to start before open(), because the failure is reported on standard error during
  // the open itself.
  testing::internal::CaptureStderr();
  auto db = open();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(db->open_failure());
  const std::string& failure = *db->open_failure();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check. The next check makes sure that a reason follows the prefix, without tying the test to
  // SQLite's wording.
  EXPECT_EQ(failure.rfind("Could not open " + path().string() + ": ", 0), 0u) << failure;
  EXPECT_GT(failure.size(), ("Could not open " + path().string() + ": ").size());
  EXPECT_EQ(err, "orvex: activity: " + failure + "\n");

  // A generic lambda, since the operations return different result types. A failed ASSERT inside
  // it leaves only the lambda, so the remaining operations are still checked and what names the
  // one that failed.
  auto expect_failure = [&](const auto& result, const char* what) {
    ASSERT_FALSE(result.ok()) << what;
    EXPECT_EQ(result.error(), failure) << what;
  };
  expect_failure(activity_store_event(*db, event_of(1, "turn", "b")), "store event");
  expect_failure(activity_list_range(*db, 0, 10), "list range");
  expect_failure(activity_pending_events(*db, 10), "pending");
  expect_failure(activity_store_prompts_note(*db, 1, 2, "x"), "prompts note");
  expect_failure(activity_store_hourly_note(*db, 1, 2, "x"), "hourly note");
  expect_failure(activity_latest_note(*db), "latest note");
  expect_failure(activity_hourly_note_starts(*db, 0), "hourly starts");
  expect_failure(activity_count_events(*db, 0, 1), "count");
  expect_failure(activity_store_summary(*db, {"week:2025-03-03", 0, 1, "b", 2}), "store summary");
  expect_failure(activity_store_get_summary(*db, "k"), "get summary");
  expect_failure(activity_store_phone_usage(*db, "phone-1234", "Phone", 5, {}), "phone usage");
  expect_failure(activity_phone_usage_last_end(*db, "phone-1234"), "last end");
  expect_failure(activity_phone_summary_build(*db, 0, 1), "phone summary");
}

// With SQLite allowed no memory at all, even the in-memory fallback cannot
// open: start-up stops, saying so.
TEST(ActivityStoreDeathTest, StartUpStopsWhenEvenMemoryCannotOpen) {
  // This style runs the test binary afresh for the death test, so the child starts without the
  // SQLite state and threads of earlier tests. The heap limit applies to a whole process and so
  // stays confined to that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        sqlite3_hard_heap_limit64(1);
        activity_db_unopened("/nonexistent/activity.db", "disk I/O error");
      },
      "in-memory SQLite always opens: ");
}

// An event is identified by its kind and block id together. Storing the same pair again changes
// nothing and returns the row already there, with inserted set to false.
TEST_F(ActivityStore, EventsStoreOnceAndReadBackWithoutAbsentKeys) {
  auto db = open();
  NewEvent first = event_of(100, "turn", "block-1");
  auto stored = activity_store_event(*db, first);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_TRUE(stored->inserted);
  // The unset branch and duration have no key at all, while model and title appear as empty
  // strings. A reader of this JSON must therefore treat the two groups differently.
  EXPECT_EQ(json::to_json(stored->event).value(),
            R"({"id":1,"ts":100,"kind":"turn","sessionId":"s1","harness":"claude","model":"","cwd":"/home/me/orvex",)"
            R"("title":"","text":"text of block-1"})");

  // Each field changed here differs from the stored row, so the checks below would notice an
  // update as well as a second insert: ts must stay 100, not 999.
  NewEvent again = event_of(999, "turn", "block-1");
  again.text = "changed";
  again.branch = "main";
  again.duration_ms = 5;
  auto second = activity_store_event(*db, again);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->inserted);
  EXPECT_EQ(second->event.ts, 100);
  EXPECT_EQ(second->event.text, "text of block-1");

  NewEvent prompt = event_of(200, "prompt", "block-1");  // same block, other kind
  prompt.branch = "main";
  // Zero is a real duration and must come back as 0, not be mistaken for an absent one.
  prompt.duration_ms = 0;
  auto third = activity_store_event(*db, prompt);
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third->inserted);
  EXPECT_NE(third->event.id, stored->event.id);
  EXPECT_EQ(third->event.branch, "main");
  EXPECT_EQ(third->event.duration_ms, 0);
  // A second connection sees only committed rows. Three calls leave two rows, since the repeat
  // added none.
  sqlite::Connection conn = sqlite::Connection::open(path().string()).value();
  EXPECT_EQ(test::query_rows(conn, "SELECT COUNT(*) FROM activity_events"), "2");
}

TEST_F(ActivityStore, FailedReadBackStoresNothing) {
  auto db = open();
  // A trigger that corrupts the read-back: the row's kind turns into a blob.
  sqlite_cli(path(),
             "CREATE TRIGGER spoil AFTER INSERT ON activity_events BEGIN "
             "UPDATE activity_events SET title = x'00' WHERE id = NEW.id; END;");
  // The insert itself succeeds and fires the trigger, which puts a blob in the title column.
  // Reading the row back as text then fails, and the count of 0 below shows that the insert was
  // rolled back with it, so a caller told of a failure can store the event again.
  auto stored = activity_store_event(*db, event_of(1, "turn", "b"));
  ASSERT_FALSE(stored.ok());
  EXPECT_NE(stored.error().find("Invalid column type"), std::string::npos) << stored.error();
  EXPECT_EQ(sqlite_cli(path(), "SELECT COUNT(*) FROM activity_events"), "0\n");
}

TEST_F(ActivityStore, ListRangeIsHalfOpenOrderedAndBounded) {
  auto db = open();
  // Ids follow the order of insertion: c is 1, a is 2, b is 3, d is 4 and e is 5. Times are
  // deliberately out of order, so sorting by ts and sorting by id give different results.
  for (auto [ts, block] : {std::pair{20, "c"}, {10, "a"}, {10, "b"}, {30, "d"}, {9, "e"}})
    ASSERT_TRUE(activity_store_event(*db, event_of(ts, "prompt", block)).ok());
  // Written straight to the table because the store's note functions take no timestamp, and this
  // test needs exact ones at both edges of the range.
  sqlite_cli(path(), "INSERT INTO activity_notes (ts, first_event_id, last_event_id, body) VALUES "
                     "(30, 0, 0, 'end'), (10, 0, 0, 'start'), (29, 0, 0, 'inside')");
  auto list = activity_list_range(*db, 10, 30);
  ASSERT_TRUE(list.ok()) << list.error();
  std::string events;
  for (const auto& e : list->events) events += std::to_string(e.ts) + "#" + std::to_string(e.id) + " ";
  // For the range 10 to 30, the event at 10 is in and those at 9 and 30 are out. Events with equal
  // times are ordered by id, so 10#2 comes before 10#3, and 20#1 follows despite its lower id.
  EXPECT_EQ(events, "10#2 10#3 20#1 ");
  ASSERT_EQ(list->notes.size(), 2u);
  EXPECT_EQ(list->notes[0].body, "start");
  EXPECT_EQ(list->notes[1].body, "inside");

  // An empty range and a reversed one both succeed with no rows, so callers need not check the
  // order of the bounds.
  for (auto [start, end] : {std::pair{10, 10}, {30, 10}}) {
    auto empty = activity_list_range(*db, start, end);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->events.empty() && empty->notes.empty());
  }

  // Adds 20005 events and as many notes, with times from 1001 to 21005, in one shell run instead
  // of one store call per row.
  sqlite_cli(path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20005) "
                     "INSERT INTO activity_events (ts, kind, block_id, session_id, harness, cwd) "
                     "SELECT 1000 + i, 'turn', 'bulk' || i, 's', 'h', '/' FROM n; "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20005) "
                     "INSERT INTO activity_notes (ts, first_event_id, last_event_id, body) "
                     "SELECT 1000 + i, 0, 0, 'n' FROM n;");
  // Events and notes are each capped at 20000, counted separately. The cap keeps the earliest
  // rows: times 1001 to 21000 are returned and the last five, 21001 to 21005, are dropped without
  // an error.
  auto bounded = activity_list_range(*db, 1000, 100000);
  ASSERT_TRUE(bounded.ok());
  ASSERT_EQ(bounded->events.size(), 20000u);
  ASSERT_EQ(bounded->notes.size(), 20000u);
  EXPECT_EQ(bounded->events.front().ts, 1001);
  EXPECT_EQ(bounded->events.back().ts, 21000);
}

TEST_F(ActivityStore, PendingEventsFollowTheLastCoveredEvent) {
  auto db = open();
  const std::int64_t now = 100'000'000;
  // Ids 1..40 are covered; 41.. are recent, except 41 and 42, which are older than twelve hours.
  for (int i = 1; i <= 80; ++i) {
    // Events 41 and 42 lie one millisecond beyond the window. The others fall between now - 999
    // and now - 920, well inside it.
    std::int64_t ts = (i == 41 || i == 42) ? now - kPendingEventWindowMs - 1 : now - 1000 + i;
    ASSERT_TRUE(activity_store_event(*db, event_of(ts, "prompt", "p" + std::to_string(i))).ok());
  }
  // With no prompts note yet, pending events start from the first id. The answer stops at 26
  // events, here ids 1 to 26, although 78 are recent enough.
  auto none_yet = activity_pending_events(*db, now);
  ASSERT_TRUE(none_yet.ok());
  EXPECT_FALSE(none_yet->latest_prompts_note);
  EXPECT_EQ(none_yet->events.size(), 26u);
  EXPECT_EQ(none_yet->events.front().id, 1);

  ASSERT_TRUE(activity_store_prompts_note(*db, 30, 40, "note").ok());
  // This hourly note is stored after the prompts note and must not take its place: the starting
  // point still comes from the note that covers up to event 40.
  ASSERT_TRUE(activity_store_hourly_note(*db, 3'600'000, 7'200'000, "hour").value());
  auto pending = activity_pending_events(*db, now);
  ASSERT_TRUE(pending.ok()) << pending.error();
  ASSERT_EQ(pending->events.size(), 26u);
  // Events up to 40 are covered, and 41 and 42 are too old, so the list starts at 43. Twenty-six
  // events from there end at 68, leaving 69 to 80 for later.
  EXPECT_EQ(pending->events.front().id, 43);
  EXPECT_EQ(pending->events.back().id, 68);
  ASSERT_TRUE(pending->latest_prompts_note);
  EXPECT_EQ(pending->latest_prompts_note->last_event_id, 40);
}

TEST_F(ActivityStore, NotesSummariesAndCounts) {
  auto db = open();
  // Taken before the call because the store stamps notes from the clock, so the test can only
  // check a lower bound.
  std::int64_t before = static_cast<std::int64_t>(unix_now_ms());
  auto hourly = activity_store_hourly_note(*db, 3'600'000, 7'200'000, "first hour");
  // There are two layers to check: the result says whether the operation worked, and the optional
  // inside says whether a note was stored.
  ASSERT_TRUE(hourly.ok() && *hourly) << (hourly.ok() ? "none" : hourly.error());
  EXPECT_GE((*hourly)->ts, before);
  EXPECT_EQ(json::to_json(**hourly).value().find(R"("kind":"hourly","spanStart":3600000,"spanEnd":7200000})") !=
                std::string::npos,
            true);
  // A second note for the same hour is not an error. The call succeeds with an empty optional, and
  // the first body stays, as the query further down confirms.
  auto again = activity_store_hourly_note(*db, 3'600'000, 7'200'000, "second try");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  ASSERT_TRUE(activity_store_hourly_note(*db, 7'200'000, 10'800'000, "next hour").value());

  // Identical prompts notes are both stored, since the unique index covers hourly notes alone.
  // Their JSON has no span keys.
  for (int i = 0; i < 2; ++i) {
    auto prompts = activity_store_prompts_note(*db, 1, 2, "same prompts");
    ASSERT_TRUE(prompts.ok());
    EXPECT_EQ(json::to_json(*prompts).value().find("span"), std::string::npos);
  }
  auto latest = activity_latest_note(*db);
  ASSERT_TRUE(latest.ok() && *latest);
  // Only four notes are stored, yet the latest has id 5: the refused "second try" used up id 2, so
  // the later notes got 3, 4 and 5. Ids here can have gaps.
  EXPECT_EQ((*latest)->id, 5);
  sqlite::Connection conn = sqlite::Connection::open(path().string()).value();
  EXPECT_EQ(test::query_rows(conn, "SELECT body FROM activity_notes WHERE span_start = 3600000"), "first hour");

  // The lower bound is inclusive: the hour starting at 7,200,000 is listed and the one at
  // 3,600,000 is not.
  auto starts = activity_hourly_note_starts(*db, 7'200'000);
  ASSERT_TRUE(starts.ok());
  EXPECT_EQ(*starts, (std::vector<std::int64_t>{7'200'000}));

  // One event on each side of both edges. The count takes in the start and leaves out the end, so
  // only b and c are counted and an event on the hour belongs to one hour alone.
  for (auto [ts, block] : {std::pair{3'599'999, "a"}, {3'600'000, "b"}, {7'199'999, "c"}, {7'200'000, "d"}})
    ASSERT_TRUE(activity_store_event(*db, event_of(ts, "turn", block)).ok());
  EXPECT_EQ(activity_count_events(*db, 3'600'000, 7'200'000).value(), 2);

  // An unknown key gives a successful, empty answer, which callers can tell apart from a database
  // failure.
  EXPECT_FALSE(activity_store_get_summary(*db, "week:2025-03-03").value());
  ASSERT_TRUE(activity_store_summary(*db, {"week:2025-03-03", 1, 2, "first", 3}).ok());
  // Storing under an existing key replaces the whole row, creation time included, unlike events
  // and hourly notes, where the first one stays.
  ASSERT_TRUE(activity_store_summary(*db, {"week:2025-03-03", 4, 5, "second", 6}).ok());
  auto summary = activity_store_get_summary(*db, "week:2025-03-03");
  ASSERT_TRUE(summary.ok() && *summary);
  EXPECT_EQ(json::to_json(**summary).value(),
            R"({"key":"week:2025-03-03","start":4,"end":5,"body":"second","createdAt":6})");
  EXPECT_EQ(test::query_rows(conn, "SELECT COUNT(*) FROM activity_summaries"), "1");
}

constexpr std::int64_t kMinute = 60'000;
// 10 * 60 * 60,000 = 36,000,000 ms, so the expected spans below can be read as clock times.
constexpr std::int64_t kTen = 10 * 60 * kMinute;  // 10:00

TEST_F(ActivityStore, PhoneSummaryClipsTotalsAndMergesSpans) {
  auto db = open();
  // With no phone ever synced, available is false and the lists are empty arrays, not missing
  // keys.
  auto empty = activity_phone_summary_build(*db, 0, kTen * 2);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(json::to_json(*empty).value(), R"({"available":false,"devices":[],"apps":[],"activeSpans":[]})");

  // 09:50-10:20 counts from 10:00; 10:30-10:40 and 10:40-10:45 touch; the
  // tablet's 10:56-11:01 is cut at the range's end.
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-aaaa", "Pixel", 1000,
                                         {{"com.chat", "Chat", kTen - 10 * kMinute, kTen + 20 * kMinute},
                                          {"com.mail", "Mail", kTen + 30 * kMinute, kTen + 40 * kMinute},
                                          {"com.news", "News", kTen + 40 * kMinute, kTen + 45 * kMinute},
                                          {"com.maps", "Maps", kTen + 50 * kMinute, kTen + 55 * kMinute}})
                  .ok());
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-bbbb", "Tablet", 2000,
                                         {{"com.book", "Book", kTen + 56 * kMinute, kTen + 61 * kMinute}})
                  .ok());
  auto summary = activity_phone_summary_build(*db, kTen, kTen + 60 * kMinute);
  ASSERT_TRUE(summary.ok()) << summary.error();
  // Chat keeps 20 of its 30 minutes, 1,200,000 ms, and Book keeps 4 of its 5, 240,000 ms. Apps go
  // by time, longest first; Maps and News tie at 300,000 and go by name. Devices are listed with
  // the latest sync first. Mail and News touch at 10:40 and become one span, 37,800,000 to
  // 38,700,000, while the one-minute gap between 10:55 and 10:56 keeps Maps and Book apart.
  EXPECT_EQ(json::to_json(*summary).value(),
            R"({"available":true,"devices":[{"device":"phone-bbbb","name":"Tablet","lastSync":2000},)"
            R"({"device":"phone-aaaa","name":"Pixel","lastSync":1000}],)"
            R"("apps":[{"app":"Chat","ms":1200000},{"app":"Mail","ms":600000},{"app":"Maps","ms":300000},)"
            R"({"app":"News","ms":300000},{"app":"Book","ms":240000}],)"
            R"("activeSpans":[{"start":36000000,"end":37200000},{"start":37800000,"end":38700000},)"
            R"({"start":39000000,"end":39300000},{"start":39360000,"end":39600000}]})");
}

TEST_F(ActivityStore, PhoneSyncUpsertsRetainsAndGivesTheNextStart) {
  auto db = open();
  EXPECT_FALSE(activity_phone_usage_last_end(*db, "phone-aaaa").value());
  // Makes the cutoff computed below exactly 10,000,000. The earlier syncs run at times 5 to 7, far
  // too early for their small intervals to count as expired.
  const std::int64_t t = kPhoneUsageRetentionMs + 10'000'000;
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-aaaa", "Pixel", 5, {{"com.a", "A", 100, 200}, {"com.a", "A", 300, 400}}).ok());
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-bbbb", "Tab", 5, {{"com.b", "B", 100, 150}}).ok());
  // Sent again with a later end and a new label; an empty sync renames the phone.
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-aaaa", "Pixel", 6, {{"com.a", "A2", 300, 900}}).ok());
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-aaaa", "Pixel 9", 7, {}).ok());
  sqlite::Connection conn = sqlite::Connection::open(path().string()).value();
  EXPECT_EQ(test::query_rows(conn, "SELECT device, package, label, start, end FROM phone_usage ORDER BY device, start"),
            "phone-aaaa|com.a|A|100|200;phone-aaaa|com.a|A2|300|900;phone-bbbb|com.b|B|100|150");
  EXPECT_EQ(test::query_rows(conn, "SELECT name, last_sync FROM phone_devices WHERE device = 'phone-aaaa'"), "Pixel 9|7");
  // The latest end for this phone is 900, and the answer steps back from it by the overlap. The
  // next sync then sends some intervals twice, which is harmless because a repeat updates its row.
  EXPECT_EQ(activity_phone_usage_last_end(*db, "phone-aaaa").value(), 900 - kPhoneSyncOverlapMs);

  // A sync at t drops every phone's intervals that ended before t - 400 days.
  const std::int64_t cutoff = t - kPhoneUsageRetentionMs;
  // An interval ending exactly at the cutoff is kept. The next sync sends one that ended a
  // millisecond earlier, and that is gone by the time the call returns.
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-cccc", "New", t, {{"com.c", "C", cutoff - 50, cutoff}}).ok());
  ASSERT_TRUE(activity_store_phone_usage(*db, "phone-cccc", "New", t, {{"com.c", "C", cutoff - 100, cutoff - 1}}).ok());
  EXPECT_EQ(test::query_rows(conn, "SELECT device, start, end FROM phone_usage ORDER BY device, start"),
            "phone-cccc|" + std::to_string(cutoff - 50) + "|" + std::to_string(cutoff));
  // Expiry removes intervals only. The first two phones have none left but remain listed as
  // devices.
  EXPECT_EQ(test::query_rows(conn, "SELECT COUNT(*) FROM phone_devices"), "3");
}

TEST_F(ActivityStore, FailedPhoneSyncLeavesNothing) {
  auto db = open();
  // Makes the device write fail while the usage write could succeed, so the count of 0 below shows
  // that both belong to one transaction.
  sqlite_cli(path(), "CREATE TRIGGER refuse BEFORE INSERT ON phone_devices BEGIN SELECT RAISE(ABORT, 'no phones'); END;");
  Status sync = activity_store_phone_usage(*db, "phone-aaaa", "Pixel", 5, {{"com.a", "A", 100, 200}});
  ASSERT_FALSE(sync.ok());
  EXPECT_EQ(sync.error(), "no phones");
  EXPECT_EQ(sqlite_cli(path(), "SELECT COUNT(*) FROM phone_usage"), "0\n");
}

}  // namespace
}  // namespace orvex::activity
