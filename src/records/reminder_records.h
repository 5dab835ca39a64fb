// Reminder records: a listed reminder, the reminder waiting to be opened and
// the delivery preferences the window hands to the reminder service.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

struct SessionReminder {
  std::string session_id;
  std::int64_t due_at = 0;
  std::optional<std::int64_t> fired_at;  // null while it has not fired
  std::string title;
  std::string harness;
  std::string cwd;
};
ORVEX_JSON_RECORD(SessionReminder,
    json::field("sessionId", &SessionReminder::session_id),
    json::field("dueAt", &SessionReminder::due_at),
    json::field("firedAt", &SessionReminder::fired_at),
    json::field("title", &SessionReminder::title),
    json::field("harness", &SessionReminder::harness),
    json::field("cwd", &SessionReminder::cwd));

struct OpenReminder {
  std::string session_id;
  std::int64_t due_at = 0;
};
ORVEX_JSON_RECORD(OpenReminder,
    json::field("sessionId", &OpenReminder::session_id),
    json::field("dueAt", &OpenReminder::due_at));

struct ProjectDeliveryRule {
  bool enabled = false;
  // Only reminders due later than this (Unix milliseconds) are delivered.
  std::int64_t after = 0;
};
ORVEX_JSON_RECORD(ProjectDeliveryRule,
    json::field("enabled", &ProjectDeliveryRule::enabled),
    json::field("after", &ProjectDeliveryRule::after));

struct DeliveryPreferences {
  bool notifications_enabled = false;
  bool sound = false;
  std::map<std::string, ProjectDeliveryRule> project_rules;  // by session id
};
ORVEX_JSON_RECORD(DeliveryPreferences,
    json::field("notificationsEnabled", &DeliveryPreferences::notifications_enabled),
    json::field("sound", &DeliveryPreferences::sound),
    json::field("projectRules", &DeliveryPreferences::project_rules, json::defaulted));

}  // namespace orvex::records
