#include "records/automation_records.h"

namespace orvex::records {

AutomationTrigger legacy_trigger(const AutomationFields& automation) {
  AutomationTrigger t;
  t.id = automation.id + ":legacy";
  t.kind = automation.trigger_kind;
  t.event = automation.trigger_event.empty() ? automation.schedule_kind : automation.trigger_event;
  t.schedule_kind = automation.schedule_kind;
  t.minute = automation.minute;
  t.time = automation.time;
  t.day_of_week = automation.day_of_week;
  t.cron = automation.cron;
  t.actor = "anyone";
  return t;
}

std::vector<AutomationTrigger> effective_triggers(const AutomationFields& automation) {
  if (automation.triggers) return *automation.triggers;
  return {legacy_trigger(automation)};
}

}  // namespace orvex::records
