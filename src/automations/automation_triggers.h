// An automation's triggers: the checks a save runs on each, the tidying of
// their texts, the list a save stores, and the two questions claims ask.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/automation_records.h"

namespace orvex::automations {

using records::AutomationFields;
using records::AutomationTrigger;

inline constexpr std::size_t kMaxTriggers = 20;
inline constexpr std::size_t kMaxTriggerEventBytes = 200;

// The six trigger kinds, and the five of inbox events (every kind but "time").
bool is_trigger_kind(std::string_view kind);
bool is_event_kind(std::string_view kind);
bool is_schedule_kind(std::string_view kind);

// "HH:MM": five bytes, hour 00-23, minute 00-59.
bool automation_time_is_valid(std::string_view time);

// The schedule rules every trigger and every definition obey: the schedule
// kind ("Invalid automation schedule."), the cron text of a custom one (the
// validator's message), then minute, weekday and time ("Invalid automation
// time.").
Status check_schedule_fields(std::string_view schedule_kind, std::string_view cron, int64_t minute,
                             int64_t day_of_week, std::string_view time);

// One trigger as received: its kind ("Invalid automation trigger."), the
// lengths of its event, repositories, branch and actor ("Invalid automation
// trigger event."), then the schedule rules.
Status automation_trigger_validate(const AutomationTrigger& trigger);

// A blank id becomes a new UUID; event, repo and branch trimmed; a blank
// actor becomes "anyone"; cron white space collapsed; blank repos dropped.
AutomationTrigger automation_trigger_normalize(AutomationTrigger trigger);

// The list a save stores: the legacy trigger when none was sent, else at most
// 20, each checked in order and then tidied.
Result<std::vector<AutomationTrigger>> automation_triggers_prepare(
    const AutomationFields& automation, const std::optional<std::vector<AutomationTrigger>>& triggers);

// Whether some trigger has kind "time" (the legacy kind without a list).
bool automation_has_time_trigger(const AutomationFields& automation);
// Whether some trigger has exactly this kind and event.
bool automation_has_event_trigger(const AutomationFields& automation, std::string_view kind, std::string_view event);

}  // namespace orvex::automations
