// The mirror of a paired phone's own notifications: the phone sends the
// whole list it shows ("phone.notifications"), the desktop keeps it for one
// phone at a time together with what left the phone in the last day
// ("earlier") and the apps' icons, and workspace windows list, dismiss and
// clear it. A dismissal made here is sent back to the phone through its event
// log. The mirror lives only in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "framework/events.h"
#include "json/value.h"
#include "records/phone_share_records.h"

namespace orvex::mobile_phone_notifications {

inline constexpr std::string_view kUnavailable = "Phone notifications are unavailable";
inline constexpr std::string_view kWrongWindow = "Only workspace windows can show phone notifications";
inline constexpr std::string_view kChangedEvent = "orvex-phone-notifications-changed";

// One notification as the phone reported it (its record is the window's).
using records::PhoneNotification;

// One item of a feed, or nothing when it does not read as a notification.
std::optional<PhoneNotification> parse_phone_notification(const json::Value& item);

// "phone.notifications" from the phone with certificate `fingerprint`:
// replaces the mirror's list, then emits the change event; {"ok":true}.
Result<json::Value> phone_notifications_receive(framework::EventEmitter& events, const std::string& fingerprint,
                                                const json::Value& params);

// The listing for a workspace window. `paired` holds the fingerprints of the
// paired phones, read before the mirror's lock is taken.
Result<json::Value> mobile_phone_notifications_list(const std::string& window,
                                                    const std::vector<std::string>& paired);
// Removes the key from both lists; a key the phone still showed is hidden
// for two minutes and the phone is asked to dismiss it.
Status mobile_phone_notification_dismiss(framework::EventEmitter& events, const std::string& window,
                                         const std::string& key);
// Empties the list of earlier notifications.
Status mobile_phone_notifications_clear(framework::EventEmitter& events, const std::string& window);

// Registers "phone.notifications" with the phone request router.
void install_phone_notifications_handler();

// Only for tests: the clock the mirror reads, and an empty mirror.
void set_clock_for_test(std::uint64_t (*now_ms)());
void reset_for_test();

}  // namespace orvex::mobile_phone_notifications
