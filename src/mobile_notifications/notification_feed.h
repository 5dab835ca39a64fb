// The desktop's notification list as paired phones read it: workspace
// windows publish their whole list, the core keeps a cleaned copy, signals
// the phones ("notifications") on every change, and carries the phones'
// edits ("notifications.read", ".dismiss", ".clear") both to its copy and to
// the windows ("orvex-mobile-notifications"), which apply them and publish
// again. Kept only in memory; no list exists before the first publish.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/events.h"
#include "json/value.h"

namespace orvex::mobile_notifications {

inline constexpr std::string_view kUnavailable = "Notifications unavailable";
inline constexpr std::string_view kWrongWindow = "Only workspace windows can publish notifications";
inline constexpr std::string_view kWindowEvent = "orvex-mobile-notifications";

// The item as the feed keeps it, or nothing when a required key is missing
// or of the wrong type.
std::optional<json::Value> sanitize_feed_item(const json::Value& item);

// `mobile_notifications_publish`: replaces the feed with the first 100 items
// that clean well; an unchanged feed is not signalled again.
Status mobile_notifications_publish(const std::string& window, const json::Value& items);

// Whether the phone method belongs to the feed.
bool mobile_notifications_is_method(std::string_view method);

// One phone method of the feed; `events` carries the edit to the windows.
Result<json::Value> mobile_notifications_handle(framework::EventEmitter& events, std::string_view method,
                                                const json::Value& params);

// Registers the feed's phone methods with the phone request router.
void install_notification_feed_handlers();

// Only for tests: no list, as at start.
void reset_for_test();

}  // namespace orvex::mobile_notifications
