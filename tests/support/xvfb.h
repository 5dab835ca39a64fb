// A private X display for tests that open real windows: Xvfb on a display it
// picks itself, stopped by pid when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>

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

}  // namespace orvex::test
