/*
 * Starts a private dbus-daemon as a child process, takes the address it prints as the bus address,
 * and polls that bus with dbus-send.
 */
#include "support/private_bus.h"

#include <unistd.h>

#include "support/spawned_tree.h"

namespace orvex::test {

PrivateBus::PrivateBus() {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
  daemon_ = std::make_unique<RunningChild>(
      std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
  if (!daemon_->started()) return;
  address_ = daemon_->read_line(10000).value_or("");
}

bool PrivateBus::wait_for_name(const std::string& name, int seconds) const {
  return wait_for(
      [&] {
        // The call succeeds whether or not the name is owned, so the printed boolean has to be
        // checked besides the exit code.
        auto r = run_child({"/usr/bin/dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        return r.exit_code == 0 && r.out.find("boolean true") != std::string::npos;
      },
      seconds);
}

}  // namespace orvex::test
