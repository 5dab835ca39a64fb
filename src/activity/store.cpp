/*
 * Keeps the activity log in SQLite: opening prepares the file, and each operation then runs its
 * statements inside ActivityDb::locked. That lock is not recursive, so code inside a locked body
 * must not call another operation of this store. Rows become records through read_event and
 * read_note, which go by column position and depend on the column lists below. Repeated input is
 * settled by unique keys in the schema, with the insert either ignored or turned into an update.
 * Event ids tie notes to events: the highest id covered by a note marks where the next pending
 * batch begins.
 */
#include "activity/store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "activity/activitywatch.h"
#include "activity/agent.h"
#include "common/clock.h"
#include "framework/app.h"
#include "platform/app_paths.h"

namespace orvex::activity {

namespace {

namespace fs = std::filesystem;

// The order is a contract with read_event, which reads positions 0 to 10; a column added or moved
// here must be changed there too. block_id is left out because the record does not carry it.
constexpr const char* kEventColumns = "id, ts, kind, session_id, harness, model, cwd, branch, title, text, duration_ms";
// Matches positions 0 to 7 in read_note. The last three exist only after migrate_notes has run.
constexpr const char* kNoteColumns = "id, ts, first_event_id, last_event_id, body, kind, span_start, span_end";

// Runs at each open, and IF NOT EXISTS leaves existing tables as they are, so a column added to a
// statement here would not reach a database already on disk. That is why activity_notes is created
// without kind and spans, even in a new file, and gets them from migrate_notes. UNIQUE (kind,
// block_id) lets one block hold one event of each kind. AUTOINCREMENT never reuses an id, which
// keeps last_event_id a valid mark.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS activity_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts INTEGER NOT NULL,
  kind TEXT NOT NULL,
  block_id TEXT NOT NULL,
  session_id TEXT NOT NULL,
  harness TEXT NOT NULL,
  model TEXT NOT NULL DEFAULT '',
  cwd TEXT NOT NULL,
  branch TEXT,
  title TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL DEFAULT '',
  duration_ms INTEGER,
  UNIQUE (kind, block_id)
);
CREATE INDEX IF NOT EXISTS activity_events_ts_idx ON activity_events (ts);
CREATE TABLE IF NOT EXISTS activity_notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts INTEGER NOT NULL,
  first_event_id INTEGER NOT NULL,
  last_event_id INTEGER NOT NULL,
  body TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS activity_notes_ts_idx ON activity_notes (ts);
CREATE TABLE IF NOT EXISTS activity_summaries (
  period_key TEXT PRIMARY KEY,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS phone_usage (
  device TEXT NOT NULL,
  package TEXT NOT NULL,
  label TEXT NOT NULL,
  start INTEGER NOT NULL,
  end INTEGER NOT NULL,
  PRIMARY KEY (device, package, start)
);
CREATE INDEX IF NOT EXISTS phone_usage_end_idx ON phone_usage (end);
CREATE TABLE IF NOT EXISTS phone_devices (
  device TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  last_sync INTEGER NOT NULL
);
)sql";

struct AddedColumn {
  const char* name;
  const char* definition;
};
// The default does two jobs: it labels the rows already stored as prompts notes, and
// activity_store_prompts_note relies on it because its INSERT names no kind. SQLite also requires
// a non-null default when a NOT NULL column is added. The spans stay NULL for prompts notes.
constexpr AddedColumn kAddedNoteColumns[] = {
    {"kind", "TEXT NOT NULL DEFAULT 'prompts'"},
    {"span_start", "INTEGER"},
    {"span_end", "INTEGER"},
};

// Gives the notes written before kind and the spans existed those columns,
// in this order; each ALTER stands alone, so the first failure keeps the
// ones before it.
Status migrate_notes(sqlite::Connection& conn) {
  std::vector<std::string> names;
  {
    // Column 1 of table_info is the column's name. The inner scope ends the statement before the
    // table is altered.
    auto info = TRY(conn.prepare("PRAGMA table_info(activity_notes)"));
    while (TRY(info.step())) names.push_back(TRY(info.text(1)));
  }
  for (const AddedColumn& column : kAddedNoteColumns) {
    // SQLite has no IF NOT EXISTS for columns, so the check is made here. It also lets the next
    // open finish a migration that stopped halfway.
    if (std::find(names.begin(), names.end(), column.name) != names.end()) continue;
    TRY_STATUS(conn.exec(std::string("ALTER TABLE activity_notes ADD COLUMN ") + column.name + " " + column.definition));
  }
  return ok_status();
}

// Hands the connection back through `conn` even when a later step fails, so the caller can close
// it. The steps depend on their order: folder, file, tables, added columns, then the index over
// those columns.
Status prepare_database(const std::string& path, sqlite::Connection& conn) {
  fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent, and there is no folder to create.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return make_error(ec.message());
  }
  conn = TRY(sqlite::Connection::open(path));
  // With WAL, readers in other connections can go on while one writes. The timeout makes a
  // statement wait up to five seconds for another connection's lock before it fails as busy.
  TRY_STATUS(conn.exec("PRAGMA journal_mode = WAL; PRAGMA busy_timeout = 5000;"));
  TRY_STATUS(conn.exec(kSchema));
  TRY_STATUS(migrate_notes(conn));
  // Must follow migrate_notes, since it names kind and span_start. The WHERE limits uniqueness to
  // hourly notes: one per span start, with prompts notes unaffected. activity_store_hourly_note
  // depends on this index to refuse a second note for an hour.
  return conn.exec(
      "CREATE UNIQUE INDEX IF NOT EXISTS activity_notes_hourly_idx ON activity_notes (kind, span_start) "
      "WHERE kind = 'hourly'");
}

// Reads by position in kEventColumns. Only branch and duration_ms may be NULL; the first column
// that cannot be read ends the whole record with its error.
Result<ActivityEvent> read_event(const sqlite::Statement& row) {
  ActivityEvent e;
  e.id = TRY(row.integer(0));
  e.ts = TRY(row.integer(1));
  e.kind = TRY(row.text(2));
  e.session_id = TRY(row.text(3));
  e.harness = TRY(row.text(4));
  e.model = TRY(row.text(5));
  e.cwd = TRY(row.text(6));
  e.branch = TRY(row.optional_text(7));
  e.title = TRY(row.text(8));
  e.text = TRY(row.text(9));
  e.duration_ms = TRY(row.optional_integer(10));
  return e;
}

Result<ActivityNote> read_note(const sqlite::Statement& row) {
  ActivityNote n;
  n.id = TRY(row.integer(0));
  n.ts = TRY(row.integer(1));
  n.first_event_id = TRY(row.integer(2));
  n.last_event_id = TRY(row.integer(3));
  n.body = TRY(row.text(4));
  n.kind = TRY(row.text(5));
  n.span_start = TRY(row.optional_integer(6));
  n.span_end = TRY(row.optional_integer(7));
  return n;
}

// Every row of a prepared and bound query, read by `read`.
template <class T, class Read>
Result<std::vector<T>> all_rows(sqlite::Statement& stmt, Read read) {
  std::vector<T> rows;
  while (TRY(stmt.step())) rows.push_back(TRY(read(stmt)));
  return rows;
}

// The first row of a query, or none.
template <class T, class Read, class... Args>
Result<std::optional<T>> first_row(sqlite::Connection& conn, const std::string& sql, Read read, const Args&... args) {
  auto stmt = TRY(conn.prepare(sql));
  TRY_STATUS(stmt.bind_all(args...));
  // No row is a success with an empty optional, so callers can tell "not found" from a failed
  // query.
  if (!TRY(stmt.step())) return std::optional<T>();
  return std::optional<T>(TRY(read(stmt)));
}

std::int64_t now_ms() { return static_cast<std::int64_t>(unix_now_ms()); }

}  // namespace

std::shared_ptr<ActivityDb> activity_db_unopened(const std::string& path, const std::string& message) {
  std::string failure = "Could not open " + path + ": " + message;
  std::string line = "orvex: activity: " + failure + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // Nothing reads the fallback. A process in which even it cannot open has
  // no memory left for SQLite at all: start-up stops there.
  auto memory = sqlite::Connection::open(":memory:");
  if (!memory.ok()) {
    std::string fatal = "in-memory SQLite always opens: " + memory.error() + "\n";
    std::fputs(fatal.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
  }
  // The in-memory connection only fills the member: locked() returns the stored failure before it
  // would reach it.
  return std::make_shared<ActivityDb>(std::move(memory).value(), std::move(failure));
}

std::shared_ptr<ActivityDb> activity_db_connect(const std::string& path) {
  sqlite::Connection conn;
  if (Status prepared = prepare_database(path, conn); !prepared) {
    // Also reached when the folders could not be made and the connection was never opened. Closing
    // here lets go of a half-prepared file before the fallback state is built.
    conn.close();
    return activity_db_unopened(path, prepared.error());
  }
  return std::make_shared<ActivityDb>(std::move(conn), std::nullopt);
}

Status activity_init(framework::App& app) {
  auto folder = platform::app_data_folder();
  // Both branches give a usable state object. Without a data folder there is no path to name, so a
  // placeholder stands in its position in the message.
  std::shared_ptr<ActivityDb> db =
      folder ? activity_db_connect((*folder / "activity.db").string())
             : activity_db_unopened("<no app data folder: " + folder.error() + ">", folder.error());
  app.states().manage(db);
  // The notes agent is registered before the setup hook runs; its worker
  // starts once ActivityDb is.
  if (auto agent = app.state<NotesAgent>()) NotesAgent::start_thread(agent, &app, db);
  return ok_status();
}

// The first report wins. If ("turn", "b7") arrives twice, the first call returns the new row with
// inserted true; the second changes nothing and returns that same row, with its original text and
// id, and inserted false.
Result<StoredEvent> activity_store_event(ActivityDb& db, const NewEvent& e) {
  return db.locked([&](sqlite::Connection& conn) -> Result<StoredEvent> {
    return sqlite::in_transaction(conn, [&]() -> Result<StoredEvent> {
      TRY_STATUS(conn.execute(
          "INSERT OR IGNORE INTO activity_events "
          "(ts, kind, block_id, session_id, harness, model, cwd, branch, title, text, duration_ms) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
          e.ts, e.kind, e.block_id, e.session_id, e.harness, e.model, e.cwd, e.branch, e.title, e.text,
          e.duration_ms));
      // Read straight after the INSERT, because it describes the latest change on the connection;
      // an ignored insert leaves it at 0.
      bool inserted = conn.changes() > 0;
      auto stored = TRY(first_row<ActivityEvent>(
          conn, std::string("SELECT ") + kEventColumns + " FROM activity_events WHERE kind = ?1 AND block_id = ?2",
          read_event, e.kind, e.block_id));
      // After an insert or an ignored duplicate the row should be there, so its absence is
      // reported as an error and not as an empty event.
      if (!stored) return make_error(sqlite::kQueryReturnedNoRows);
      return StoredEvent{std::move(*stored), inserted};
    });
  });
}

// The end is exclusive, so neighbouring ranges share no row. When a range holds more than the
// limit, the ascending order keeps the oldest rows and leaves out the newest.
Result<ActivityList> activity_list_range(ActivityDb& db, std::int64_t start, std::int64_t end) {
  return db.locked([&](sqlite::Connection& conn) -> Result<ActivityList> {
    ActivityList list;
    auto events = TRY(conn.prepare(std::string("SELECT ") + kEventColumns +
                                   " FROM activity_events WHERE ts >= ?1 AND ts < ?2 ORDER BY ts ASC, id ASC "
                                   "LIMIT ?3"));
    TRY_STATUS(events.bind_all(start, end, kRangeRowLimit));
    list.events = TRY(all_rows<ActivityEvent>(events, read_event));
    auto notes = TRY(conn.prepare(std::string("SELECT ") + kNoteColumns +
                                  " FROM activity_notes WHERE ts >= ?1 AND ts < ?2 ORDER BY ts ASC, id ASC LIMIT ?3"));
    TRY_STATUS(notes.bind_all(start, end, kRangeRowLimit));
    list.notes = TRY(all_rows<ActivityNote>(notes, read_note));
    return list;
  });
}

Result<PendingEvents> activity_pending_events(ActivityDb& db, std::int64_t now) {
  return db.locked([&](sqlite::Connection& conn) -> Result<PendingEvents> {
    // Hourly notes store 0 as their last event, so they never move this mark. With no notes the
    // result is 0, and as ids start at 1 every event then counts as uncovered.
    auto last = TRY(first_row<std::int64_t>(
        conn, "SELECT COALESCE(MAX(last_event_id), 0) FROM activity_notes",
        [](const sqlite::Statement& row) { return row.integer(0); }));
    PendingEvents pending;
    auto events = TRY(conn.prepare(std::string("SELECT ") + kEventColumns +
                                   " FROM activity_events WHERE id > ?1 AND ts >= ?2 ORDER BY id ASC LIMIT ?3"));
    // The limit of 26 is one above the 25 events a note prompt takes, so a full result shows that
    // more are waiting. Events older than the window are passed over even if no note covers them.
    TRY_STATUS(events.bind_all(last.value_or(0), now - kPendingEventWindowMs, kPendingEventLimit));
    pending.events = TRY(all_rows<ActivityEvent>(events, read_event));
    // Hourly notes are filtered out here; activity_latest_note is the query that takes either
    // kind.
    pending.latest_prompts_note = TRY(first_row<ActivityNote>(
        conn,
        std::string("SELECT ") + kNoteColumns + " FROM activity_notes WHERE kind = 'prompts' ORDER BY id DESC LIMIT 1",
        read_note));
    return pending;
  });
}

Result<ActivityNote> activity_store_prompts_note(ActivityDb& db, std::int64_t first_event_id,
                                                 std::int64_t last_event_id, const std::string& body) {
  return db.locked([&](sqlite::Connection& conn) -> Result<ActivityNote> {
    // Mirrors the row about to be written, with 0 as the id until SQLite assigns one. Kind and the
    // empty spans must agree with the column defaults, since the INSERT below leaves those columns
    // out.
    ActivityNote note{0, now_ms(), first_event_id, last_event_id, body, "prompts", std::nullopt, std::nullopt};
    TRY_STATUS(conn.execute("INSERT INTO activity_notes (ts, first_event_id, last_event_id, body) "
                            "VALUES (?1, ?2, ?3, ?4)",
                            note.ts, first_event_id, last_event_id, body));
    // Belongs to the connection, not the statement, so it has to be read under the same lock as
    // the INSERT; another insert in between would replace it.
    note.id = sqlite3_last_insert_rowid(conn.handle());
    return note;
  });
}

Result<std::optional<ActivityNote>> activity_store_hourly_note(ActivityDb& db, std::int64_t span_start,
                                                               std::int64_t span_end, const std::string& body) {
  return db.locked([&](sqlite::Connection& conn) -> Result<std::optional<ActivityNote>> {
    // The two zeros say that the note covers no events, which keeps it out of the mark used by
    // activity_pending_events.
    ActivityNote note{0, now_ms(), 0, 0, body, "hourly", span_start, span_end};
    TRY_STATUS(conn.execute("INSERT OR IGNORE INTO activity_notes "
                            "(ts, first_event_id, last_event_id, body, kind, span_start, span_end) "
                            "VALUES (?1, 0, 0, ?2, 'hourly', ?3, ?4)",
                            note.ts, body, span_start, span_end));
    // Must come before the row id is read: after an ignored insert, SQLite would still report the
    // id of some earlier insert.
    if (conn.changes() == 0) return std::optional<ActivityNote>();
    note.id = sqlite3_last_insert_rowid(conn.handle());
    return std::optional<ActivityNote>(std::move(note));
  });
}

// Goes by writing time first and uses the id only to settle notes written in the same millisecond.
Result<std::optional<ActivityNote>> activity_latest_note(ActivityDb& db) {
  return db.locked([&](sqlite::Connection& conn) {
    return first_row<ActivityNote>(
        conn, std::string("SELECT ") + kNoteColumns + " FROM activity_notes ORDER BY ts DESC, id DESC LIMIT 1",
        read_note);
  });
}

Result<std::vector<std::int64_t>> activity_hourly_note_starts(ActivityDb& db, std::int64_t since) {
  return db.locked([&](sqlite::Connection& conn) -> Result<std::vector<std::int64_t>> {
    // Filters on the hour described, not on ts, the time of writing, so a note written late still
    // counts for its own hour.
    auto stmt = TRY(conn.prepare("SELECT span_start FROM activity_notes WHERE kind = 'hourly' AND span_start >= ?1"));
    TRY_STATUS(stmt.bind_all(since));
    return all_rows<std::int64_t>(stmt, [](const sqlite::Statement& row) { return row.integer(0); });
  });
}

// Uses the same half-open range as activity_list_range but no row limit, so the count can exceed
// the number of events listed.
Result<std::int64_t> activity_count_events(ActivityDb& db, std::int64_t start, std::int64_t end) {
  return db.locked([&](sqlite::Connection& conn) -> Result<std::int64_t> {
    auto count = TRY(first_row<std::int64_t>(
        conn, "SELECT COUNT(*) FROM activity_events WHERE ts >= ?1 AND ts < ?2",
        [](const sqlite::Statement& row) { return row.integer(0); }, start, end));
    // COUNT gives one row even for an empty table; the fallback only unwraps the optional.
    return count.value_or(0);
  });
}

Status activity_store_summary(ActivityDb& db, const ActivitySummary& s) {
  return db.locked([&](sqlite::Connection& conn) {
    // created_at is replaced along with the body, so it tells the age of the text now stored and
    // not of the first summary under the key.
    return conn.execute(
        "INSERT INTO activity_summaries (period_key, start_ms, end_ms, body, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(period_key) DO UPDATE SET "
        "start_ms = excluded.start_ms, end_ms = excluded.end_ms, "
        "body = excluded.body, created_at = excluded.created_at",
        s.key, s.start, s.end, s.body, s.created_at);
  });
}

Result<std::optional<ActivitySummary>> activity_store_get_summary(ActivityDb& db, const std::string& period_key) {
  return db.locked([&](sqlite::Connection& conn) {
    return first_row<ActivitySummary>(
        conn, "SELECT period_key, start_ms, end_ms, body, created_at FROM activity_summaries WHERE period_key = ?1",
        [](const sqlite::Statement& row) -> Result<ActivitySummary> {
          return ActivitySummary{TRY(row.text(0)), TRY(row.integer(1)), TRY(row.integer(2)), TRY(row.text(3)),
                                 TRY(row.integer(4))};
        },
        period_key);
  });
}

Status activity_store_phone_usage(ActivityDb& db, const std::string& device, const std::string& name,
                                  std::int64_t last_sync, const std::vector<PhoneUsageInterval>& intervals) {
  return db.locked([&](sqlite::Connection& conn) {
    return sqlite::in_transaction(conn, [&]() -> Status {
      // An interval sent again with the same start is extended, not doubled: one stored as 1,000
      // to 5,000 and resent as 1,000 to 9,000 leaves a single row ending at 9,000.
      auto upsert = TRY(conn.prepare(
          "INSERT INTO phone_usage (device, package, label, start, end) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(device, package, start) DO UPDATE SET end = excluded.end, label = excluded.label"));
      for (const PhoneUsageInterval& interval : intervals) {
        // One statement serves the whole list, and SQLite refuses new bindings on a statement that
        // has run until it is reset.
        TRY_STATUS(upsert.reset());
        TRY_STATUS(upsert.bind_all(device, interval.package, interval.label, interval.start, interval.end));
        TRY_STATUS(upsert.run());
      }
      // Runs for an empty list too, so a sync without usage still records the phone's name and
      // sync time.
      TRY_STATUS(conn.execute(
          "INSERT INTO phone_devices (device, name, last_sync) VALUES (?1, ?2, ?3) "
          "ON CONFLICT(device) DO UPDATE SET name = excluded.name, last_sync = excluded.last_sync",
          device, name, last_sync));
      // Last step of the transaction: if it fails, the intervals and the device row of this sync
      // are not kept either.
      return conn.execute("DELETE FROM phone_usage WHERE end < ?1", last_sync - kPhoneUsageRetentionMs);
    });
  });
}

Result<std::optional<std::int64_t>> activity_phone_usage_last_end(ActivityDb& db, const std::string& device) {
  return db.locked([&](sqlite::Connection& conn) -> Result<std::optional<std::int64_t>> {
    auto stmt = TRY(conn.prepare("SELECT MAX(end) FROM phone_usage WHERE device = ?1"));
    TRY_STATUS(stmt.bind_all(device));
    if (!TRY(stmt.step())) return std::optional<std::int64_t>();
    auto last = TRY(stmt.optional_integer(0));
    // MAX over no rows still yields one row, holding NULL. This is therefore the branch for a
    // phone without stored intervals, not the missing row above.
    if (!last) return std::optional<std::int64_t>();
    // A latest end of 5,000,000 gives 4,400,000. Asking again for the last ten minutes can bring
    // intervals that have since grown, and the upsert in activity_store_phone_usage absorbs the
    // repeats.
    return std::optional<std::int64_t>(*last - kPhoneSyncOverlapMs);
  });
}

Result<PhoneUsageSummary> activity_phone_summary_build(ActivityDb& db, std::int64_t start, std::int64_t end) {
  return db.locked([&](sqlite::Connection& conn) -> Result<PhoneUsageSummary> {
    PhoneUsageSummary summary;
    auto devices = TRY(conn.prepare("SELECT device, name, last_sync FROM phone_devices ORDER BY last_sync DESC"));
    summary.devices = TRY(all_rows<records::PhoneDevice>(
        devices, [](const sqlite::Statement& row) -> Result<records::PhoneDevice> {
          return records::PhoneDevice{TRY(row.text(0)), TRY(row.text(1)), TRY(row.integer(2))};
        }));
    // True once some phone has synced, even if the requested range holds no usage.
    summary.available = !summary.devices.empty();

    // Selects intervals that overlap the range, including those that begin before it or end after
    // it; one that only touches a boundary is left out. Past the limit, the latest starts are
    // dropped.
    auto intervals = TRY(conn.prepare(
        "SELECT label, start, end FROM phone_usage WHERE end > ?1 AND start < ?2 ORDER BY start ASC LIMIT ?3"));
    TRY_STATUS(intervals.bind_all(start, end, kPhoneSummaryIntervalLimit));
    std::map<std::string, std::int64_t> totals;
    std::vector<records::ActiveSpan> spans;
    while (TRY(intervals.step())) {
      // Clips to the range, so only time inside it counts: for 1,000 to 2,000, an interval from
      // 500 to 1,200 becomes 1,000 to 1,200 and adds 200 ms.
      std::int64_t lo = std::max(TRY(intervals.integer(1)), start);
      std::int64_t hi = std::min(TRY(intervals.integer(2)), end);
      // An interval of no length can pass the query, for instance 1,500 to 1,500 in that range. It
      // would add an app with zero time and an empty span.
      if (hi <= lo) continue;
      spans.push_back({lo, hi});
      // Keyed by label, so packages or phones that share a label are added into one entry.
      totals[TRY(intervals.text(0))] += hi - lo;
    }

    for (auto& [label, ms] : totals) summary.apps.push_back({label, ms});
    // The map delivers labels in order and the sort is stable, so apps with equal time stay
    // alphabetical.
    std::stable_sort(summary.apps.begin(), summary.apps.end(),
                     [](const records::AppUsage& a, const records::AppUsage& b) { return a.ms > b.ms; });
    // Apps on different phones may overlap in time. The totals above count each in full, while the
    // spans are merged so that shared time is not listed twice.
    summary.active_spans = merge_time_spans(std::move(spans), 0);
    return summary;
  });
}

}  // namespace orvex::activity
