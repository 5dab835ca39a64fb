// A private X display for tests that open real windows: Xvfb on a display it
// picks itself, stopped by pid when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/env_guard.h"

namespace orvex::test {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or "" when Xvfb could not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// One display for the whole test process (GTK keeps the first display it
// opens). Points the environment at it for GTK and WebKit; false when Xvfb is
// not available.
// Also joins the process's own session bus (below), so that nothing the
// windows start reaches for a bus launched on the display.
bool use_shared_display(EnvGuard& env);

// One private D-Bus session bus for the whole test process, without service
// activation; it ends after the process does (a bus that closed under a live
// process would end it with SIGTERM). False when dbus-daemon cannot start.
bool use_session_bus(EnvGuard& env);

}  // namespace orvex::test
