/*
 * Checks and tidies the triggers of an automation and answers whether one of them fits a claim. On
 * a save, `automation_triggers_prepare` validates the whole list as received and then normalizes
 * each entry. Claims later compare the stored kind and event exactly, without trimming. An
 * automation without a trigger list is answered from its single legacy trigger fields.
 */
#include "automations/automation_triggers.h"

#include <algorithm>
#include <array>

#include "automations/cron_schedule.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/uuid.h"

namespace orvex::automations {

namespace {

constexpr std::array<std::string_view, 6> kTriggerKinds = {"time", "github", "gitlab", "linear", "jira", "azuredevops"};
constexpr std::array<std::string_view, 5> kScheduleKinds = {"hourly", "daily", "weekdays", "weekly", "custom"};
constexpr std::size_t kMaxRepoBytes = 400;
constexpr std::size_t kMaxBranchBytes = 400;
constexpr std::size_t kMaxActorBytes = 200;
constexpr std::size_t kMaxRepos = 50;

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The limit is on the value, the length must be exactly two: with `max` 23, "09" passes as 9, "24"
// is too large and "7" is too short.
bool two_digits_at_most(std::string_view text, int max) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  return (text[0] - '0') * 10 + (text[1] - '0') <= max;
}

}  // namespace

bool is_trigger_kind(std::string_view kind) { return one_of(kTriggerKinds, kind); }
bool is_event_kind(std::string_view kind) { return kind != "time" && one_of(kTriggerKinds, kind); }
bool is_schedule_kind(std::string_view kind) { return one_of(kScheduleKinds, kind); }

bool automation_time_is_valid(std::string_view time) {
  // The length test comes first and keeps the index and both substrings within the text. "23:59"
  // passes; "9:05" fails with four bytes.
  return time.size() == 5 && time[2] == ':' && two_digits_at_most(time.substr(0, 2), 23) &&
         two_digits_at_most(time.substr(3, 2), 59);
}

Status check_schedule_fields(std::string_view schedule_kind, std::string_view cron, int64_t minute,
                             int64_t day_of_week, std::string_view time) {
  if (!is_schedule_kind(schedule_kind)) return make_error("Invalid automation schedule.");
  // The cron text is examined for custom schedules alone, but minute, weekday and time must be in
  // range for every kind, even one that has no use for them.
  if (schedule_kind == "custom") TRY_STATUS(cron_schedule_validate(cron));
  if (minute < 0 || minute > 59 || day_of_week < 0 || day_of_week > 6 || !automation_time_is_valid(time)) {
    return make_error("Invalid automation time.");
  }
  return ok_status();
}

Status automation_trigger_validate(const AutomationTrigger& trigger) {
  if (!is_trigger_kind(trigger.kind)) return make_error("Invalid automation trigger.");
  const bool repos_fit = trigger.repos.size() <= kMaxRepos &&
                         std::all_of(trigger.repos.begin(), trigger.repos.end(),
                                     [](const std::string& repo) { return repo.size() <= kMaxRepoBytes; });
  // Sizes are taken before trimming, so an event of 199 bytes with two spaces around it counts as
  // 201 and is refused.
  if (trigger.event.size() > kMaxTriggerEventBytes || trigger.repo.size() > kMaxRepoBytes ||
      trigger.branch.size() > kMaxBranchBytes || trigger.actor.size() > kMaxActorBytes || !repos_fit) {
    return make_error("Invalid automation trigger event.");
  }
  // Triggers of inbox events go through the schedule rules too, so they must carry valid schedule
  // fields.
  return check_schedule_fields(trigger.schedule_kind, trigger.cron, trigger.minute, trigger.day_of_week,
                               trigger.time);
}

AutomationTrigger automation_trigger_normalize(AutomationTrigger trigger) {
  if (trim_unicode_space(trigger.id).empty()) trigger.id = new_uuid_v4();
  // The trimmed view points into the string being assigned, so it is copied into a new string
  // first.
  trigger.event = std::string(trim_unicode_space(trigger.event));
  trigger.repo = std::string(trim_unicode_space(trigger.repo));
  trigger.branch = std::string(trim_unicode_space(trigger.branch));
  trigger.actor = std::string(trim_unicode_space(trigger.actor));
  // Tested after trimming, so an actor of spaces alone also becomes "anyone".
  if (trigger.actor.empty()) trigger.actor = "anyone";
  trigger.cron = collapse_whitespace(trigger.cron);
  std::vector<std::string> repos;
  for (const std::string& repo : trigger.repos) {
    std::string_view trimmed = trim_unicode_space(repo);
    if (!trimmed.empty()) repos.emplace_back(trimmed);
  }
  trigger.repos = std::move(repos);
  return trigger;
}

Result<std::vector<AutomationTrigger>> automation_triggers_prepare(
    const AutomationFields& automation, const std::optional<std::vector<AutomationTrigger>>& triggers) {
  // A missing list and an empty one differ: the first yields one legacy trigger, which is not
  // validated here, the second is stored as no triggers at all.
  if (!triggers) return std::vector<AutomationTrigger>{records::legacy_trigger(automation)};
  if (triggers->size() > kMaxTriggers) return make_error("Too many automation triggers.");
  for (const AutomationTrigger& trigger : *triggers) TRY_STATUS(automation_trigger_validate(trigger));
  std::vector<AutomationTrigger> prepared;
  prepared.reserve(triggers->size());
  for (const AutomationTrigger& trigger : *triggers) prepared.push_back(automation_trigger_normalize(trigger));
  return prepared;
}

bool automation_has_time_trigger(const AutomationFields& automation) {
  // A list that is present decides alone, even when empty; the legacy kind is then ignored.
  if (!automation.triggers) return automation.trigger_kind == "time";
  return std::any_of(automation.triggers->begin(), automation.triggers->end(),
                     [](const AutomationTrigger& trigger) { return trigger.kind == "time"; });
}

bool automation_has_event_trigger(const AutomationFields& automation, std::string_view kind, std::string_view event) {
  if (!automation.triggers) return automation.trigger_kind == kind && automation.trigger_event == event;
  // Kind and event must match within one trigger. With github/"a" and gitlab/"b" stored, a claim
  // for github/"b" finds nothing.
  return std::any_of(automation.triggers->begin(), automation.triggers->end(),
                     [&](const AutomationTrigger& trigger) { return trigger.kind == kind && trigger.event == event; });
}

}  // namespace orvex::automations
