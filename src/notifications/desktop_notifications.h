// Desktop notifications through the session bus's notification server
// (org.freedesktop.Notifications), and the router that hands a clicked
// notification's click id to the feature that claims its prefix.
//
// A notification carries two actions: "default" (a click on its body) and
// "show:" + the click id, labelled "Show". Either one comes back as the click
// id the notification was shown with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::notifications {

// The desktop's per-program notification switch for this program (GNOME's
// `enable` of org.gnome.desktop.notifications.application at the path of the
// program's id): off is `Disabled`; on or never set is `Enabled`; no such
// schema or no settings store to read is `Unknown`.
enum class NotificationSettingStatus { Enabled, Disabled, Unknown };
NotificationSettingStatus notification_setting_status();

// What a show fails with while the switch is off.
inline constexpr const char* k_notifications_disabled = "notifications are disabled in the system settings";

// Shows one notification and returns once the server has taken it (or
// refused it, whose error text is the failure: a refusal of the server is how
// "notifications are switched off" shows on this system). The title is the
// notification's summary; subtitle and body make its text, one line each,
// empty ones left out. `sound` false asks the server for silence. Blocking:
// call it from a worker or a thread of one's own. Clicks on it are routed for
// `app` (route_notification_click). With the program's notifications
// switched off it fails with `k_notifications_disabled` and sends nothing.
Status show_notification_body(framework::App& app, const std::string& click_id, const std::string& title,
                              const std::string& subtitle, const std::string& body, bool sound);

// The feature behind clicked ids that begin with `prefix`: it gets the
// application and the text after the prefix (possibly empty). Registering a
// prefix again replaces its handler.
using ClickHandler = std::function<void(framework::App& app, std::string_view rest)>;
void register_click_prefix(std::string prefix, ClickHandler handler);

// Hands the id to the handler of the first registered prefix it begins with;
// any other id is emitted to every window as "orvex:notification-click" with
// the id as a JSON string.
void route_notification_click(framework::App& app, const std::string& click_id);

}  // namespace orvex::notifications
