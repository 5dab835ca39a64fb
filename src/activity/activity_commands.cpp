#include "activity/activity_commands.h"

#include <algorithm>

#include "activity/activitywatch.h"
#include "activity/agent.h"
#include "activity/agent_run.h"
#include "activity/period_digest.h"
#include "activity/store.h"
#include "activity/time.h"
#include "commands/command.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/utf8.h"
#include "framework/app.h"
#include "git/git_info.h"

namespace orvex::activity {

namespace {

constexpr std::int64_t kEarliestEventMs = 86'400'000;  // 24 hours back
constexpr std::int64_t kLatestEventMs = 300'000;       // 5 minutes ahead
constexpr std::size_t kCwdCharLimit = 4'096;
constexpr std::size_t kTextCharLimit = 2'000;
constexpr std::size_t kTitleCharLimit = 200;
constexpr std::size_t kNameCharLimit = 120;
constexpr std::size_t kLabelCharLimit = 80;

bool is_plain_id(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::int64_t now_ms() { return static_cast<std::int64_t>(unix_now_ms()); }

void emit_changed(framework::EventEmitter* events) {
  if (events) events->emit(kActivityChangedEvent, "null");
}

}  // namespace

Status check_activity_range(std::int64_t start, std::int64_t end) {
  if (start < 0 || end <= start || end - start > kLongestRangeMs) return make_error("Invalid activity range");
  return ok_status();
}

Status check_period_key(const std::string& key) {
  if (!is_valid_period_key(key)) return make_error("Invalid period");
  return ok_status();
}

Result<records::ActivityEvent> activity_record_event(framework::EventEmitter* events, ActivityDb& db,
                                                     NotesAgent& agent, const records::ActivityEventInput& input) {
  if (input.kind != "turn" && input.kind != "prompt") return make_error("Unknown activity kind");
  if (!is_plain_id(input.block_id)) return make_error("Invalid block id");
  if (!is_plain_id(input.session_id)) return make_error("Invalid session id");
  std::string cwd(trim_whitespace(input.cwd));
  if (cwd.empty() || char_count(cwd) > kCwdCharLimit) return make_error("Invalid activity cwd");

  std::int64_t now = now_ms();
  NewEvent e;
  e.ts = input.at >= now - kEarliestEventMs && input.at <= now + kLatestEventMs ? input.at : now;
  if (input.duration_ms && *input.duration_ms >= 0) e.duration_ms = input.duration_ms;
  e.branch = git::git_head_branch(cwd);
  e.text = trim_cut(input.text, kTextCharLimit);
  e.title = trim_cut(input.title, kTitleCharLimit);
  e.harness = trim_cut(input.harness, kNameCharLimit);
  e.model = trim_cut(input.model, kNameCharLimit);
  e.kind = input.kind;
  e.block_id = input.block_id;
  e.session_id = input.session_id;
  e.cwd = std::move(cwd);

  StoredEvent stored = TRY(activity_store_event(db, e));
  if (stored.inserted) {
    agent.note_activity(input.tz_offset_min);
    emit_changed(events);
  }
  return std::move(stored.event);
}

Result<records::ActivitySummary> activity_period_summarize(framework::EventEmitter* events, ActivityDb& db,
                                                           NotesAgent& agent, const std::string& key,
                                                           const std::string& label, std::int64_t start,
                                                           std::int64_t end, std::int64_t tz_offset_min) {
  TRY_STATUS(check_period_key(key));
  TRY_STATUS(check_activity_range(start, end));
  std::string short_label = trim_cut(label, kLabelCharLimit);
  std::int64_t offset = clamp_tz_offset(tz_offset_min);
  if (!agent.enabled()) return make_error(kSummariesNeedNotes);

  records::ActivityList period = TRY(activity_list_range(db, start, end));
  records::ActivityWatchSummary desktop = desktop_activity_summary(start, std::min(end, now_ms()));
  std::string digest = activity_period_digest(short_label, period.events, period.notes, &desktop, offset);
  std::string body = TRY(summarize_activity_period(agent, digest));
  records::ActivitySummary summary{key, start, end, std::move(body), now_ms()};
  TRY_STATUS(activity_store_summary(db, summary));
  emit_changed(events);
  return summary;
}

namespace {

using namespace orvex::commands;

framework::EventEmitter* emitter(const AppHandle& handle) { return handle.app(); }

ORVEX_COMMAND(activity_record, blocking,
              params(app(), state<ActivityDb>("db"), state<NotesAgent>("agent"),
                     arg<records::ActivityEventInput>("event")),
              [](AppHandle handle, ActivityDb& db, NotesAgent& agent, records::ActivityEventInput event) {
                return activity_record_event(emitter(handle), db, agent, event);
              });

ORVEX_COMMAND(activity_list, blocking, params(state<ActivityDb>("db"), arg<std::int64_t>("start"), arg<std::int64_t>("end")),
              [](ActivityDb& db, std::int64_t start, std::int64_t end) -> Result<records::ActivityList> {
                TRY_STATUS(check_activity_range(start, end));
                return activity_list_range(db, start, end);
              });

ORVEX_COMMAND(activity_watch_summary, async, params(arg<std::int64_t>("start"), arg<std::int64_t>("end")),
              [](std::int64_t start, std::int64_t end) -> asio::awaitable<Result<records::ActivityWatchSummary>> {
                if (Status range = check_activity_range(start, end); !range) co_return make_error(range.error());
                std::int64_t until = std::min(end, now_ms());
                co_return co_await background_work::run_blocking_work(
                    [start, until] { return desktop_activity_summary(start, until); });
              });

ORVEX_COMMAND(activity_phone_summary, blocking,
              params(state<ActivityDb>("db"), arg<std::int64_t>("start"), arg<std::int64_t>("end")),
              [](ActivityDb& db, std::int64_t start, std::int64_t end) -> Result<records::PhoneUsageSummary> {
                TRY_STATUS(check_activity_range(start, end));
                return activity_phone_summary_build(db, start, end);
              });

ORVEX_COMMAND(activity_period_summary, blocking, params(state<ActivityDb>("db"), arg<std::string>("key")),
              [](ActivityDb& db, std::string key) -> Result<std::optional<records::ActivitySummary>> {
                TRY_STATUS(check_period_key(key));
                return activity_store_get_summary(db, key);
              });

ORVEX_COMMAND(activity_period_summarize, blocking,
              params(app(), state<ActivityDb>("db"), state<NotesAgent>("agent"), arg<std::string>("key"),
                     arg<std::string>("label"), arg<std::int64_t>("start"), arg<std::int64_t>("end"),
                     arg<std::int64_t>("tzOffsetMin")),
              [](AppHandle handle, ActivityDb& db, NotesAgent& agent, std::string key, std::string label,
                 std::int64_t start, std::int64_t end, std::int64_t tz_offset_min) {
                return activity_period_summarize(emitter(handle), db, agent, key, label, start, end, tz_offset_min);
              });

ORVEX_COMMAND(activity_agent_status, async, params(state<NotesAgent>("agent")),
              [](NotesAgent& agent) -> asio::awaitable<Result<records::NotesAgentStatus>> {
                co_return co_await background_work::run_blocking_work([&agent] { return agent.status(); });
              });

ORVEX_COMMAND(activity_agent_configure, async,
              params(app(), state<NotesAgent>("agent"), arg<bool>("enabled"), arg<std::int64_t>("tzOffsetMin")),
              [](AppHandle handle, NotesAgent& agent, bool enabled,
                 std::int64_t tz_offset_min) -> asio::awaitable<Result<records::NotesAgentStatus>> {
                co_return co_await background_work::run_blocking_work([handle, &agent, enabled, tz_offset_min] {
                  records::NotesAgentStatus status = agent.configure(enabled, tz_offset_min);
                  emit_agent_status(emitter(handle), status);
                  return status;
                });
              });

ORVEX_COMMAND(activity_agent_retry, async, params(app(), state<NotesAgent>("agent")),
              [](AppHandle handle, NotesAgent& agent) -> asio::awaitable<Result<records::NotesAgentStatus>> {
                co_return co_await background_work::run_blocking_work([handle, &agent] {
                  records::NotesAgentStatus status = agent.retry();
                  emit_agent_status(emitter(handle), status);
                  return status;
                });
              });

}  // namespace

}  // namespace orvex::activity
