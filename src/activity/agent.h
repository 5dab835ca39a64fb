// The notes agent: a background worker that turns the activity log into a
// work log. A few seconds after a burst of recorded activity settles it has
// the Antigravity CLI write a 'prompts' note about the events no note covers
// yet; once an hour it writes an 'hourly' note for a recent hour spent only
// at the desktop. Failures back off (30 s doubling to 900 s) or pause the
// agent until the user acts. The agent is off until configure switches it
// on, and nothing is sent to the tool before that.
//
// One lock guards the state; it is held only for short updates and
// snapshots, never during database work, ActivityWatch requests or a run of
// the tool (runs take the process-wide run lock first, see agent_run.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/activity_records.h"

namespace orvex::framework {
class EventEmitter;
}

namespace orvex::activity {

class ActivityDb;

using records::NotesAgentCounters;
using records::NotesAgentLastRun;
using records::NotesAgentPhase;
using records::NotesAgentStatus;
using Instant = std::chrono::steady_clock::time_point;

inline constexpr const char* kAgentStatusEvent = "activity-agent-status";
inline constexpr const char* kActivityChangedEvent = "activity-changed";

// The two clocks of the agent: a steady one for its schedule and the wall
// clock for stored and reported times.
class NotesClock {
 public:
  virtual ~NotesClock() = default;
  virtual Instant instant() const = 0;
  virtual std::int64_t wall_ms() const = 0;
  // The real moment a wait for `due` (an instant of this clock) may last
  // until before the waiter looks at the clock again.
  virtual Instant wait_limit(Instant due) const = 0;
};
// The steady clock and unix_now_ms.
std::shared_ptr<NotesClock> system_notes_clock();

// What the process monitor reads.
struct NotesAgentUsage {
  std::optional<std::uint32_t> running_pid;
  std::int64_t day = 0;
  NotesAgentCounters today;
  bool enabled = false;
  NotesAgentPhase phase = NotesAgentPhase::off;
};

// A failure of a run of the tool, or of a pass around it.
struct AgyError {
  enum class Kind { NotFound, SignIn, Quota, Other };
  Kind kind = Kind::Other;
  std::string message;
};

class NotesAgent {
 public:
  explicit NotesAgent(std::shared_ptr<NotesClock> clock = system_notes_clock());

  // Starts the worker thread "activity-notes" (not joined). When it cannot
  // start, a line on standard error and no worker.
  static void start_thread(std::shared_ptr<NotesAgent> agent, framework::EventEmitter* events,
                           std::shared_ptr<ActivityDb> db);

  // A new event was stored: the offset (clamped) is kept and, when enabled,
  // the activity is marked pending and the worker woken.
  void note_activity(std::optional<std::int64_t> tz_offset_min);
  NotesAgentStatus configure(bool enabled, std::int64_t tz_offset_min);
  // Clears a pause or back-off and starts a pass at once (when enabled).
  NotesAgentStatus retry();
  NotesAgentStatus status() const;
  bool enabled() const;
  NotesAgentUsage usage_today();
  // The program is ending: the worker stops and a running tool's process
  // tree is killed (by the child's identity).
  void stop();

  // The instant the worker waits for; none while it waits for a wake.
  std::optional<Instant> due_instant() const;
  const NotesClock& clock() const { return *clock_; }
  std::int64_t tz_offset_min() const;

  // Bookkeeping of one run of the tool (agent_run.cpp).
  void run_started(std::uint32_t pid, std::string identity);
  void run_killed();
  void run_recorded(NotesAgentLastRun run);
  void count_failure();

 private:
  struct Running {
    std::uint32_t pid = 0;
    std::string identity;
  };
  enum class Outcome { Nothing, Wrote, Failed };
  struct PassResult {
    Outcome outcome = Outcome::Nothing;
    bool more_waiting = false;
    AgyError error;
  };

  void worker_loop(framework::EventEmitter* events, std::shared_ptr<ActivityDb> db);
  PassResult events_pass(ActivityDb& db);
  PassResult idle_hour_scan(ActivityDb& db, framework::EventEmitter* events);
  // False when the program is ending (nothing recorded).
  bool record_events_pass(const PassResult& result, framework::EventEmitter* events);
  bool record_idle_scan(const PassResult& result, framework::EventEmitter* events);
  void record_failure_locked(const AgyError& error, bool backoff_hour_check);
  void emit_status(framework::EventEmitter* events) const;

  NotesAgentStatus snapshot_locked(std::optional<std::string> binary) const;
  std::optional<Instant> due_locked() const;
  void mark_pending_locked();
  void roll_day_locked();
  std::int64_t local_day_locked() const;

  std::shared_ptr<NotesClock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;

  std::optional<std::int64_t> last_note_at_;
  std::optional<std::int64_t> retry_at_;
  std::vector<std::int64_t> handled_hours_;
  std::optional<std::string> last_error_;
  std::optional<NotesAgentLastRun> last_run_;
  std::optional<Running> running_;
  std::optional<Instant> pending_since_;
  std::optional<Instant> last_activity_;
  std::optional<Instant> backoff_until_;
  std::optional<Instant> next_hour_check_;
  std::int64_t tz_offset_min_ = 0;
  std::int64_t day_ = 0;
  NotesAgentCounters today_;
  std::uint32_t failure_streak_ = 0;
  bool enabled_ = false;
  bool stop_requested_ = false;
  NotesAgentPhase phase_ = NotesAgentPhase::off;
};

// "activity-agent-status" with the status, to every window (nothing when
// `events` is null).
void emit_agent_status(framework::EventEmitter* events, const NotesAgentStatus& status);

// Clamped to -840 .. 840.
std::int64_t clamp_tz_offset(std::int64_t minutes);

// The back-off after `streak` failures in a row (at least 1): 15 s times
// 2 to the streak below 6, else 900 s.
std::chrono::seconds backoff_delay(std::uint32_t streak);

// The moment of the next idle-hour scan: two minutes past the current local
// hour when that is still ahead, else two minutes past the next one.
std::int64_t next_hour_scan_at(std::int64_t now_ms, std::int64_t offset_min);

}  // namespace orvex::activity
