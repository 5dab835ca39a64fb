// Locking the session and restarting, shutting down or hibernating the
// computer through systemd-logind on the system bus, without asking for a
// password (logind refuses what the user may not do on their own).
#pragma once

#include "common/result.h"

namespace orvex::platform {

// LockSession of $XDG_SESSION_ID, or LockSessions when it is not set.
Status lock_session();
Status power_restart();    // Reboot(false)
Status power_shut_down();  // PowerOff(false)
Status power_hibernate();  // Hibernate(false)

}  // namespace orvex::platform
