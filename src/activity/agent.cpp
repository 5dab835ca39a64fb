#include "activity/agent.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

#include "activity/activitywatch.h"
#include "activity/agent_run.h"
#include "activity/store.h"
#include "activity/time.h"
#include "common/clock.h"
#include "common/utf8.h"
#include "framework/events.h"
#include "harness/cli_locator.h"
#include "json/codec.h"
#include "platform/managed_child.h"

namespace orvex::activity {

namespace {

using namespace std::chrono_literals;
using Kind = AgyError::Kind;

constexpr auto kSettle = 4s;
constexpr auto kLongestWait = 20s;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kScanPastHourMs = 120'000;
constexpr std::int64_t kScanLookBackMs = 25'200'000;  // 7 hours
constexpr int kScanHours = 6;
constexpr std::int64_t kIdleHourActiveMs = 300'000;
constexpr std::size_t kEventsPerNote = 25;
constexpr std::int64_t kContextBeforeFirstEventMs = 300'000;
constexpr std::int64_t kContextLookBackMs = 10'800'000;  // 3 hours

class SystemClock final : public NotesClock {
 public:
  Instant instant() const override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() const override { return static_cast<std::int64_t>(unix_now_ms()); }
  Instant wait_limit(Instant due) const override { return due; }
};

void add_saturating(std::uint32_t& count) {
  if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The start of the local hour holding `now_ms`, in UTC milliseconds.
std::int64_t local_hour_start(std::int64_t now_ms, std::int64_t offset_min) {
  return floor_div(now_ms + offset_min * 60'000, kHourMs) * kHourMs - offset_min * 60'000;
}

bool is_pause(const AgyError& e) { return e.kind == Kind::NotFound || e.kind == Kind::SignIn; }

}  // namespace

void emit_agent_status(framework::EventEmitter* events, const NotesAgentStatus& status) {
  if (!events) return;
  auto text = json::to_json(status);
  if (text.ok()) events->emit(kAgentStatusEvent, std::move(text).value());
}

std::shared_ptr<NotesClock> system_notes_clock() { return std::make_shared<SystemClock>(); }

std::int64_t clamp_tz_offset(std::int64_t minutes) { return std::clamp<std::int64_t>(minutes, -840, 840); }

std::chrono::seconds backoff_delay(std::uint32_t streak) {
  if (streak >= 6) return 900s;
  return std::chrono::seconds(15LL << streak);
}

std::int64_t next_hour_scan_at(std::int64_t now_ms, std::int64_t offset_min) {
  std::int64_t this_hour = local_hour_start(now_ms, offset_min) + kScanPastHourMs;
  return now_ms < this_hour ? this_hour : this_hour + kHourMs;
}

NotesAgent::NotesAgent(std::shared_ptr<NotesClock> clock) : clock_(std::move(clock)) {}

void NotesAgent::start_thread(std::shared_ptr<NotesAgent> agent, framework::EventEmitter* events,
                              std::shared_ptr<ActivityDb> db) {
  try {
    std::thread([agent, events, db]() mutable {
      pthread_setname_np(pthread_self(), "activity-notes");
      agent->worker_loop(events, std::move(db));
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "orvex: activity: notes worker failed to start: %s\n", e.what());
  }
}

// --- operations -------------------------------------------------------------------

void NotesAgent::note_activity(std::optional<std::int64_t> tz_offset_min) {
  {
    std::lock_guard lock(mutex_);
    if (tz_offset_min) tz_offset_min_ = clamp_tz_offset(*tz_offset_min);
    if (!enabled_) return;
    mark_pending_locked();
  }
  wake_.notify_all();
}

NotesAgentStatus NotesAgent::configure(bool enabled, std::int64_t tz_offset_min) {
  auto binary = harness::locate_antigravity_cli();
  NotesAgentStatus status;
  {
    std::lock_guard lock(mutex_);
    tz_offset_min_ = clamp_tz_offset(tz_offset_min);
    if (enabled && !enabled_) {
      enabled_ = true;
      phase_ = NotesAgentPhase::idle;
      failure_streak_ = 0;
      backoff_until_.reset();
      retry_at_.reset();
      next_hour_check_ = clock_->instant();
      mark_pending_locked();
    } else if (!enabled && enabled_) {
      enabled_ = false;
      phase_ = NotesAgentPhase::off;
      pending_since_.reset();
      last_activity_.reset();
    }
    status = snapshot_locked(std::move(binary));
  }
  wake_.notify_all();
  return status;
}

NotesAgentStatus NotesAgent::retry() {
  auto binary = harness::locate_antigravity_cli();
  NotesAgentStatus status;
  {
    std::lock_guard lock(mutex_);
    if (enabled_) {
      failure_streak_ = 0;
      backoff_until_.reset();
      retry_at_.reset();
      last_error_.reset();
      phase_ = NotesAgentPhase::idle;
      mark_pending_locked();
      pending_since_ = clock_->instant() - kLongestWait;
    }
    status = snapshot_locked(std::move(binary));
  }
  wake_.notify_all();
  return status;
}

NotesAgentStatus NotesAgent::status() const {
  // The tool is looked up before the lock: the lookup may read the disk.
  auto binary = harness::locate_antigravity_cli();
  std::lock_guard lock(mutex_);
  return snapshot_locked(std::move(binary));
}

bool NotesAgent::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

NotesAgentUsage NotesAgent::usage_today() {
  std::lock_guard lock(mutex_);
  roll_day_locked();
  NotesAgentUsage usage;
  if (running_) usage.running_pid = running_->pid;
  usage.day = day_;
  usage.today = today_;
  usage.enabled = enabled_;
  usage.phase = phase_;
  return usage;
}

void NotesAgent::stop() {
  std::optional<Running> running;
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
    running.swap(running_);
  }
  wake_.notify_all();
  if (running && running->pid > 1) platform::kill_process_tree(running->pid, running->identity);
}

std::optional<Instant> NotesAgent::due_instant() const {
  std::lock_guard lock(mutex_);
  return due_locked();
}

std::int64_t NotesAgent::tz_offset_min() const {
  std::lock_guard lock(mutex_);
  return tz_offset_min_;
}

void NotesAgent::run_started(std::uint32_t pid, std::string identity) {
  std::lock_guard lock(mutex_);
  running_ = Running{pid, std::move(identity)};
  roll_day_locked();
  add_saturating(today_.calls);
}

void NotesAgent::run_killed() {
  std::lock_guard lock(mutex_);
  running_.reset();
}

void NotesAgent::run_recorded(NotesAgentLastRun run) {
  std::lock_guard lock(mutex_);
  last_run_ = std::move(run);
}

void NotesAgent::count_failure() {
  std::lock_guard lock(mutex_);
  roll_day_locked();
  add_saturating(today_.failures);
}

// --- state helpers (lock held) ---------------------------------------------------------

NotesAgentStatus NotesAgent::snapshot_locked(std::optional<std::string> binary) const {
  NotesAgentStatus s;
  s.phase = phase_;
  s.enabled = enabled_;
  if (binary) s.binary = utf8_lossy(*binary);
  s.last_error = last_error_;
  s.last_note_at = last_note_at_;
  s.retry_at = retry_at_;
  if (day_ == local_day_locked()) s.today = today_;
  s.last_run = last_run_;
  return s;
}

std::optional<Instant> NotesAgent::due_locked() const {
  std::optional<Instant> due;
  if (last_activity_) {
    due = std::min(*last_activity_ + kSettle, pending_since_.value_or(*last_activity_) + kLongestWait);
    if (next_hour_check_) due = std::min(*due, *next_hour_check_);
  } else if (next_hour_check_) {
    due = next_hour_check_;
  } else {
    return std::nullopt;
  }
  if (backoff_until_) due = std::max(*due, *backoff_until_);
  return due;
}

void NotesAgent::mark_pending_locked() {
  Instant now = clock_->instant();
  if (!pending_since_) pending_since_ = now;
  last_activity_ = now;
  if (phase_ == NotesAgentPhase::off || phase_ == NotesAgentPhase::idle) phase_ = NotesAgentPhase::queued;
}

std::int64_t NotesAgent::local_day_locked() const { return local_day_number(clock_->wall_ms(), tz_offset_min_); }

void NotesAgent::roll_day_locked() {
  std::int64_t day = local_day_locked();
  if (day == day_) return;
  day_ = day;
  today_ = NotesAgentCounters{};
}

void NotesAgent::emit_status(framework::EventEmitter* events) const {
  if (events) emit_agent_status(events, status());
}

// --- the worker -------------------------------------------------------------------------

void NotesAgent::worker_loop(framework::EventEmitter* events, std::shared_ptr<ActivityDb> db) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stop_requested_) return;
      if (!enabled_ || phase_ == NotesAgentPhase::paused) {
        wake_.wait(lock);
        continue;
      }
      std::optional<Instant> due = due_locked();
      if (!due) {
        wake_.wait(lock);
        continue;
      }
      if (clock_->instant() < *due) {
        wake_.wait_until(lock, clock_->wait_limit(*due));
        continue;
      }
      pending_since_.reset();
      last_activity_.reset();
      phase_ = NotesAgentPhase::writing;
    }
    emit_status(events);
    PassResult pass = events_pass(*db);
    if (!record_events_pass(pass, events)) return;
    if (pass.outcome != Outcome::Nothing) continue;
    {
      std::lock_guard lock(mutex_);
      if (!enabled_ || phase_ != NotesAgentPhase::idle || !next_hour_check_ || clock_->instant() < *next_hour_check_)
        continue;
    }
    PassResult scan = idle_hour_scan(*db, events);
    if (!record_idle_scan(scan, events)) return;
  }
}

NotesAgent::PassResult NotesAgent::events_pass(ActivityDb& db) {
  PassResult result;
  auto fail = [&](AgyError error) {
    result.outcome = Outcome::Failed;
    result.error = std::move(error);
    return result;
  };
  std::int64_t now = clock_->wall_ms();
  auto pending = activity_pending_events(db, now);
  if (!pending.ok()) return fail({Kind::Other, pending.error()});
  std::vector<records::ActivityEvent> events = std::move(pending->events);
  if (events.empty()) return result;
  if (events.size() > kEventsPerNote) {
    events.resize(kEventsPerNote);
    result.more_waiting = true;
  }
  std::int64_t first_id = events.front().id;
  std::int64_t last_id = events.back().id;
  auto tool = harness::locate_antigravity_cli();
  if (!tool) return fail({Kind::NotFound, {}});
  const auto& latest = pending->latest_prompts_note;
  std::int64_t context_start = latest ? latest->ts : events.front().ts - kContextBeforeFirstEventMs;
  context_start = std::max(context_start, now - kContextLookBackMs);
  records::ActivityWatchSummary desktop = desktop_activity_summary(context_start, now);
  std::optional<std::string> previous;
  if (latest) previous = latest->body;
  std::string prompt = events_note_prompt(events, previous, desktop, tz_offset_min());
  auto workdir = notes_agent_workdir();
  if (!workdir.ok()) return fail({Kind::Other, workdir.error()});
  AgyReply reply = notes_agent_run_agy(*tool, prompt, *workdir, *this);
  if (!reply.ok) return fail(std::move(reply.error));
  auto stored = activity_store_prompts_note(db, first_id, last_id, reply.note);
  if (!stored.ok()) return fail({Kind::Other, stored.error()});
  result.outcome = Outcome::Wrote;
  return result;
}

void NotesAgent::record_failure_locked(const AgyError& error, bool backoff_hour_check) {
  add_saturating(today_.failures);
  last_error_ = antigravity_error_text(error);
  if (is_pause(error)) {
    phase_ = NotesAgentPhase::paused;
    return;
  }
  add_saturating(failure_streak_);
  auto delay = backoff_delay(failure_streak_);
  Instant now = clock_->instant();
  backoff_until_ = now + delay;
  retry_at_ = clock_->wall_ms() + std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  if (backoff_hour_check) next_hour_check_ = now + delay;
  phase_ = NotesAgentPhase::backoff;
}

bool NotesAgent::record_events_pass(const PassResult& result, framework::EventEmitter* events) {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return false;
    roll_day_locked();
    NotesAgentPhase rest = enabled_ ? NotesAgentPhase::idle : NotesAgentPhase::off;
    switch (result.outcome) {
      case Outcome::Wrote:
        add_saturating(today_.notes);
        failure_streak_ = 0;
        backoff_until_.reset();
        retry_at_.reset();
        last_error_.reset();
        last_note_at_ = clock_->wall_ms();
        phase_ = rest;
        if (enabled_ && result.more_waiting) {
          mark_pending_locked();
          pending_since_ = clock_->instant() - kLongestWait;
        }
        break;
      case Outcome::Nothing:
        phase_ = rest;
        break;
      case Outcome::Failed:
        record_failure_locked(result.error, false);
        // The pass is repeated when the delay is over.
        if (!is_pause(result.error)) {
          Instant now = clock_->instant();
          if (!pending_since_) pending_since_ = now;
          last_activity_ = now;
        }
        break;
    }
    if (!enabled_) phase_ = NotesAgentPhase::off;
  }
  wake_.notify_all();
  emit_status(events);
  if (events) events->emit(kActivityChangedEvent, "null");
  return true;
}

NotesAgent::PassResult NotesAgent::idle_hour_scan(ActivityDb& db, framework::EventEmitter* events) {
  PassResult result;
  auto fail = [&](AgyError error) {
    result.outcome = Outcome::Failed;
    result.error = std::move(error);
    return result;
  };
  std::int64_t now = clock_->wall_ms();
  std::int64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    offset = tz_offset_min_;
    std::int64_t next = next_hour_scan_at(now, offset);
    next_hour_check_ = clock_->instant() + std::chrono::milliseconds(std::max<std::int64_t>(0, next - now));
    phase_ = NotesAgentPhase::writing;
  }
  emit_status(events);

  std::int64_t cutoff = now - kScanLookBackMs;
  auto written = activity_hourly_note_starts(db, cutoff);
  if (!written.ok()) return fail({Kind::Other, written.error()});
  std::vector<std::int64_t> done = std::move(written).value();
  {
    std::lock_guard lock(mutex_);
    std::erase_if(handled_hours_, [&](std::int64_t h) { return h < cutoff; });
    done.insert(done.end(), handled_hours_.begin(), handled_hours_.end());
  }
  auto handled = [&](std::int64_t h) {
    std::lock_guard lock(mutex_);
    handled_hours_.push_back(h);
  };
  std::int64_t current = local_hour_start(now, offset);
  std::vector<std::int64_t> candidates;
  for (int back = kScanHours; back >= 1; --back) {
    std::int64_t h = current - back * kHourMs;
    if (std::find(done.begin(), done.end(), h) == done.end()) candidates.push_back(h);
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::int64_t h = candidates[i];
    auto count = activity_count_events(db, h, h + kHourMs);
    if (!count.ok()) return fail({Kind::Other, count.error()});
    if (*count > 0) {
      handled(h);
      continue;
    }
    records::ActivityWatchSummary desktop = desktop_activity_summary(h, h + kHourMs);
    if (!desktop.available) {
      for (std::size_t j = i; j < candidates.size(); ++j) handled(candidates[j]);
      return result;
    }
    if (desktop.active_ms < kIdleHourActiveMs) {
      handled(h);
      continue;
    }
    auto latest = activity_latest_note(db);
    if (!latest.ok()) return fail({Kind::Other, latest.error()});
    auto tool = harness::locate_antigravity_cli();
    if (!tool) return fail({Kind::NotFound, {}});
    std::optional<std::string> previous;
    if (*latest) previous = (*latest)->body;
    std::string prompt = idle_hour_prompt(h, offset, previous, desktop);
    auto workdir = notes_agent_workdir();
    if (!workdir.ok()) return fail({Kind::Other, workdir.error()});
    AgyReply reply = notes_agent_run_agy(*tool, prompt, *workdir, *this);
    if (!reply.ok) return fail(std::move(reply.error));
    auto stored = activity_store_hourly_note(db, h, h + kHourMs, reply.note);
    if (!stored.ok()) return fail({Kind::Other, stored.error()});
    handled(h);
    result.outcome = Outcome::Wrote;
    return result;
  }
  return result;
}

bool NotesAgent::record_idle_scan(const PassResult& result, framework::EventEmitter* events) {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return false;
    roll_day_locked();
    if (result.outcome == Outcome::Failed) {
      record_failure_locked(result.error, true);
    } else {
      if (result.outcome == Outcome::Wrote) {
        add_saturating(today_.notes);
        last_note_at_ = clock_->wall_ms();
        last_error_.reset();
        next_hour_check_ = clock_->instant();
      }
      failure_streak_ = 0;
      phase_ = NotesAgentPhase::idle;
    }
    if (!enabled_) phase_ = NotesAgentPhase::off;
  }
  wake_.notify_all();
  emit_status(events);
  if (events) events->emit(kActivityChangedEvent, "null");
  return true;
}

}  // namespace orvex::activity
