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
bool use_shared_display(EnvGuard& env);

}  // namespace orvex::test
