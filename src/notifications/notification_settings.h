// The system's notification settings and the click routes of the features
// whose notifications the core shows for windows.
#pragma once

#include "common/result.h"

namespace orvex::notifications {

// Starts the desktop's notification settings page without waiting for it:
// "Notification settings are not available on this system" when there is
// none to start.
Status open_notification_settings();

// Puts the click routes of phone banners ("orvex-phone:" + key: the phone
// notifications view) and received files ("orvex-share:": the share panel)
// in place; once per process.
void install_click_routes();

}  // namespace orvex::notifications
