/*
 * Checks what a phone reports about its app usage and stores the usable part in the activity
 * database. The installed handler finds the database and passes the call to phone_usage_sync,
 * which checks the device key and then either reads the last stored end or filters a batch through
 * `accepted`. One bad interval costs only itself, while a bad device key or a failed store fails
 * the whole request.
 */
#include "mobile_access/usage_sync.h"

#include <cctype>
#include <mutex>
#include <optional>

#include "activity/agent.h"
#include "activity/store.h"
#include "common/clock.h"
#include "common/text.h"
#include "framework/events.h"
#include "framework/state.h"
#include "mobile_access/request_router.h"
#include "mobile_tools/phone_edits.h"

namespace orvex::mobile_access {

namespace {

constexpr std::int64_t kCursorBack = 600000;
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr std::int64_t kLongestInterval = 86400000;
// Five minutes in milliseconds, which allows for a phone clock running ahead of this one.
constexpr std::int64_t kFutureSlack = 300000;

bool device_ok(const json::Value* device) {
  if (!device || !device->is_string()) return false;
  const std::string& d = device->as_string();
  if (d.size() < 8 || d.size() > 64) return false;
  // The characters are read as unsigned because std::isalnum is undefined for negative values.
  for (unsigned char c : d)
    if (!(std::isalnum(c) || c == '-')) return false;
  return true;
}

bool package_ok(std::string_view p) {
  if (p.empty() || p.size() > 200) return false;
  for (unsigned char c : p)
    if (!(std::isalnum(c) || c == '.' || c == '_')) return false;
  return true;
}

// Turns one reported item into a row, or returns nothing if any check fails; the caller counts
// that as skipped.
std::optional<activity::PhoneUsageInterval> accepted(const json::Value& item, std::int64_t now) {
  if (!item.is_object()) return std::nullopt;
  const json::Value* package = item.find("package");
  if (!package || !package->is_string() || !package_ok(package->as_string())) return std::nullopt;
  std::optional<std::int64_t> start = mobile_tools::phone_edit_integer(item.find("start"));
  std::optional<std::int64_t> end = mobile_tools::phone_edit_integer(item.find("end"));
  // Start and order are tested before the subtraction, so both values are positive there and it
  // cannot overflow. The limits are inclusive: with `now` at 1000000000, an end of 1000300000
  // passes and 1000300001 does not.
  if (!start || !end || *start < 1 || *end <= *start || *end - *start > kLongestInterval || *end > now + kFutureSlack)
    return std::nullopt;
  std::string label;
  if (const json::Value* l = item.find("label"); l && l->is_string()) label = std::string(trim_unicode_space(l->as_string()));
  // A missing, non-string or blank label falls back to the package name, which must then meet the
  // label's length limit too.
  if (label.empty()) label = package->as_string();
  if (char_count(label) > 120) return std::nullopt;
  return activity::PhoneUsageInterval{package->as_string(), std::move(label), *start, *end};
}

}  // namespace

Result<json::Value> phone_usage_sync(activity::ActivityDb& db, framework::EventEmitter* events,
                                     std::string_view method, const json::Value& params, std::int64_t now_ms) {
  const json::Value* device = params.find("device");
  if (!device_ok(device)) return make_error("Invalid device");
  const std::string& key = device->as_string();
  if (method == "phone.usageCursor") {
    std::optional<std::int64_t> last = TRY(activity::activity_phone_usage_last_end(db, key));
    return json::Value(json::Object{{"since", last ? json::Value::integer(*last) : json::Value()}});
  }
  if (method != "phone.usage") return make_error("Unsupported mobile operation");
  std::string name;
  if (const json::Value* n = params.find("name"); n && n->is_string())
    name = first_chars(trim_unicode_space(n->as_string()), 80);
  std::vector<activity::PhoneUsageInterval> rows;
  std::int64_t skipped = 0;
  if (const json::Value* list = params.find("intervals"); list && list->is_array()) {
    const json::Array& items = list->as_array();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Items past the examined limit are not looked at but still count as skipped: 520 good
      // intervals give 500 stored and 20 skipped.
      std::optional<activity::PhoneUsageInterval> row = i < kUsageBatchExamined ? accepted(items[i], now_ms) : std::nullopt;
      if (row) rows.push_back(std::move(*row));
      else ++skipped;
    }
  }
  // Runs even when no row was accepted. If it fails, the function returns here and the windows get
  // no event.
  TRY_STATUS(activity::activity_store_phone_usage(db, key, name, now_ms, rows));
  if (events) events->emit(activity::kActivityChangedEvent, "null");
  return json::Value(json::Object{{"skipped", json::Value::integer(skipped)},
                                  {"stored", json::Value::integer(static_cast<std::int64_t>(rows.size()))}});
}

void phone_usage_sync_install(framework::StateRegistry& states, framework::EventEmitter* events) {
  // The handlers keep this pointer and `events`, so both objects must outlive the registration.
  framework::StateRegistry* registry = &states;
  {
    MobileMethodHandler handler;
    handler.plain = [registry, events](const MobileCall& call) -> Result<json::Value> {
      // Looked up on each call, so the database may be added to the registry after the handlers
      // are installed.
      auto db = registry->get<activity::ActivityDb>();
      if (!db) return make_error("Activity database unavailable");
      return phone_usage_sync(*db, events, call.method, call.params, static_cast<std::int64_t>(unix_now_ms()));
    };
    // Both methods get a copy of the same handler; phone_usage_sync tells them apart by
    // `call.method`.
    for (std::string_view method : mobile_methods_of(MethodArea::UsageSync)) register_mobile_method(method, handler);
  }
}

}  // namespace orvex::mobile_access
