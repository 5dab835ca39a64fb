// The activity database, activity.db in the application-data folder: the
// events the front end reports, the notes agent's notes, stored period
// summaries and the app usage paired phones send. One connection behind one
// lock; every operation holds the lock for all of its statements. A file
// that cannot be opened never stops the program: the state keeps the
// failure, and every operation answers with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/activity_records.h"

namespace orvex::framework {
class App;
}

namespace orvex::activity {

using records::ActivityEvent;
using records::ActivityList;
using records::ActivityNote;
using records::ActivitySummary;
using records::PhoneUsageSummary;

inline constexpr std::int64_t kRangeRowLimit = 20'000;
inline constexpr std::int64_t kPendingEventLimit = 26;
inline constexpr std::int64_t kPendingEventWindowMs = 43'200'000;          // 12 hours
inline constexpr std::int64_t kPhoneUsageRetentionMs = 34'560'000'000;     // 400 days
inline constexpr std::int64_t kPhoneSyncOverlapMs = 600'000;               // 10 minutes
inline constexpr std::int64_t kPhoneSummaryIntervalLimit = 100'000;

// The managed state every activity operation reaches the database through.
class ActivityDb {
 public:
  ActivityDb(sqlite::Connection conn, std::optional<std::string> open_failure)
      : conn_(std::move(conn)), open_failure_(std::move(open_failure)) {}

  // "Could not open {path}: {message}" when the file could not be opened
  // or prepared; the connection is then an untouched in-memory database.
  const std::optional<std::string>& open_failure() const { return open_failure_; }

  // Runs `body(connection)` under the lock; the open failure instead when
  // there is one.
  template <class F>
  auto locked(F&& body) -> std::invoke_result_t<F, sqlite::Connection&> {
    if (open_failure_) return make_error(*open_failure_);
    std::lock_guard guard(mutex_);
    return body(conn_);
  }

 private:
  std::mutex mutex_;
  sqlite::Connection conn_;
  std::optional<std::string> open_failure_;
};

// Opens (creating the file and its folders) and brings the schema up to
// date. Never fails: a failure is written to standard error as
// "orvex: activity: Could not open {path}: {message}" and kept in the state.
std::shared_ptr<ActivityDb> activity_db_connect(const std::string& path);

// The state of a database that was never opened, failing with
// "Could not open {path}: {message}" (also written to standard error).
std::shared_ptr<ActivityDb> activity_db_unopened(const std::string& path, const std::string& message);

// Start-up of the activity log: opens activity.db in the application-data
// folder and registers ActivityDb. Always succeeds.
Status activity_init(framework::App& app);

struct StoredEvent {
  ActivityEvent event;
  bool inserted = false;  // false when (kind, block_id) was already stored
};

struct NewEvent {
  std::int64_t ts = 0;
  std::string kind;
  std::string block_id;
  std::string session_id;
  std::string harness;
  std::string model;
  std::string cwd;
  std::optional<std::string> branch;
  std::string title;
  std::string text;
  std::optional<std::int64_t> duration_ms;
};

// Stores the event once per (kind, block_id) and reads the stored row back,
// both in one transaction.
Result<StoredEvent> activity_store_event(ActivityDb& db, const NewEvent& event);

// Events and notes with start <= ts < end, by ts then id, at most 20,000 each.
Result<ActivityList> activity_list_range(ActivityDb& db, std::int64_t start, std::int64_t end);

struct PendingEvents {
  std::vector<ActivityEvent> events;  // oldest id first
  std::optional<ActivityNote> latest_prompts_note;
};
// The events after the last one any note covers, at most 26 and none older
// than twelve hours before `now`, with the latest prompts note.
Result<PendingEvents> activity_pending_events(ActivityDb& db, std::int64_t now);

Result<ActivityNote> activity_store_prompts_note(ActivityDb& db, std::int64_t first_event_id,
                                                 std::int64_t last_event_id, const std::string& body);
// None when the hour starting at `span_start` already has its note.
Result<std::optional<ActivityNote>> activity_store_hourly_note(ActivityDb& db, std::int64_t span_start,
                                                               std::int64_t span_end, const std::string& body);
Result<std::optional<ActivityNote>> activity_latest_note(ActivityDb& db);
// The span starts of the hourly notes starting at or after `since`.
Result<std::vector<std::int64_t>> activity_hourly_note_starts(ActivityDb& db, std::int64_t since);
Result<std::int64_t> activity_count_events(ActivityDb& db, std::int64_t start, std::int64_t end);

// Stores the summary, replacing one stored under its key.
Status activity_store_summary(ActivityDb& db, const ActivitySummary& summary);
Result<std::optional<ActivitySummary>> activity_store_get_summary(ActivityDb& db, const std::string& period_key);

// One app's time on a phone, as the phone link hands it in (checked there).
struct PhoneUsageInterval {
  std::string package;
  std::string label;
  std::int64_t start = 0;
  std::int64_t end = 0;
};
// One phone sync, all or nothing: the intervals (one per device, package
// and start; a later one updates end and label), the phone's name and sync
// time, and the removal of every phone's intervals that ended more than 400
// days before `last_sync`.
Status activity_store_phone_usage(ActivityDb& db, const std::string& device, const std::string& name,
                                  std::int64_t last_sync, const std::vector<PhoneUsageInterval>& intervals);
// Where the phone's next sync starts: its latest end less ten minutes.
Result<std::optional<std::int64_t>> activity_phone_usage_last_end(ActivityDb& db, const std::string& device);
Result<PhoneUsageSummary> activity_phone_summary_build(ActivityDb& db, std::int64_t start, std::int64_t end);

}  // namespace orvex::activity
