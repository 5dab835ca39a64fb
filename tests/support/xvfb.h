// A private X display for tests that open real windows: an X server on a
// display it picks itself, stopped by pid when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/env_guard.h"

namespace orvex::test {

class XServer {
 public:
  // `argv` starts the server; "-displayfd 3" is added.
  explicit XServer(std::vector<std::string> argv);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or "" when the server could not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A compositing manager (picom, drawing with X's own rendering) on the
// display DISPLAY names, stopped by pid when the object goes away. Not
// running when picom is not installed.
class Compositor {
 public:
  Compositor();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// One display for the whole test process (GTK keeps the first display it
// opens). Points the environment at it for GTK and WebKit; false when Xvfb is
// not available.
// Also joins the process's own session bus (below), so that nothing the
// windows start reaches for a bus launched on the display.
bool use_shared_display(EnvGuard& env);

// Two monitors side by side, 1024x768 at 0,0 and 800x600 at 1024,0: Xorg on
// its dummy video driver, since Xvfb has a single output. Also one per
// process; false when Xorg or the dummy driver is missing, or when GTK has
// already opened another display in this process.
bool use_two_monitor_display(EnvGuard& env);

// A display with a window manager (openbox), which gives windows real input
// focus: one per process, like the others; false when Xvfb or openbox is
// missing, or when GTK has already opened another display in this process.
bool use_window_manager_display(EnvGuard& env);

// One private D-Bus session bus for the whole test process, without service
// activation; it ends after the process does (a bus that closed under a live
// process would end it with SIGTERM). False when dbus-daemon cannot start.
bool use_session_bus(EnvGuard& env);

}  // namespace orvex::test
