// The webview commands of desktop notifications, and the click prefixes of
// the phone mirror and the share panel.
#include <cstdlib>
#include <mutex>

#include "app_services/window_tasks.h"
#include "commands/command.h"
#include "harness/tool_environment.h"
#include "notifications/desktop_notifications.h"
#include "notifications/notification_settings.h"
#include "platform/relaunch.h"

namespace orvex::notifications {

using namespace orvex::commands;

namespace {

// Nobody is ever asked: the answer is the desktop's switch for this program.
std::string notification_permission_answer() {
  // Unknown counts as granted, so a desktop without this setting can still show notifications.
  return notification_setting_status() == NotificationSettingStatus::Disabled ? "denied" : "granted";
}

}  // namespace

void install_click_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The text after the prefix is the key, so "orvex-phone:abc" opens "abc". It is copied into a
    // string because the view points into the caller's click id.
    register_click_prefix("orvex-phone:", [](framework::App& app, std::string_view key) {
      (void)app::post_share_open(app, std::string(key));
    });
    // The rest of the id is ignored. The posted task holds the application by reference, so the
    // application must outlive it.
    register_click_prefix("orvex-share:", [](framework::App& app, std::string_view) {
      (void)app.post_to_main([&app] { app::share_open_task(app, "null"); });
    });
  });
}

Status open_notification_settings() {
  const char* path = std::getenv("PATH");
  // An unset PATH is searched as an empty one.
  std::optional<std::string> program =
      harness::find_in_search_path(path ? path : "", "gnome-control-center");
  if (!program) return make_error("Notification settings are not available on this system");
  platform::DetachedCommand command{*program, {*program, "notifications"}, std::nullopt, true};
  TRY(platform::start_detached(command));
  return ok_status();
}

ORVEX_COMMAND(show_notification, blocking,
              params(commands::app(), arg<std::string>("sessionId"), arg<std::string>("title"), arg<std::string>("subtitle"),
                     arg<std::string>("body"), arg<bool>("sound")),
              [](AppHandle handle, std::string session_id, std::string title, std::string subtitle, std::string body,
                 bool sound) -> Status {
                // Routes go in before the notification is shown, so a click on it finds its
                // handler. The session id serves as the click id, and one that begins with a
                // registered prefix goes to that feature.
                install_click_routes();
                return show_notification_body(*handle.app(), session_id, title, subtitle, body, sound);
              });

ORVEX_COMMAND(notification_permission, blocking, params(), [] { return notification_permission_answer(); });
// Gives the same answer as notification_permission and opens no prompt.
ORVEX_COMMAND(request_notification_permission, blocking, params(), [] { return notification_permission_answer(); });

ORVEX_COMMAND(open_notification_settings, sync, params(), [] { return open_notification_settings(); });

}  // namespace orvex::notifications
