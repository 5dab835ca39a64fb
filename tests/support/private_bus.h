// A D-Bus message bus of a test's own (dbus-daemon with the session
// settings), stopped by its pid when the object goes away.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"

namespace orvex::test {

class PrivateBus {
 public:
  PrivateBus();
  // "" when dbus-daemon could not start.
  const std::string& address() const { return address_; }
  // Waits until some program owns `name` on the bus.
  bool wait_for_name(const std::string& name, int seconds = 15) const;

 private:
  std::unique_ptr<RunningChild> daemon_;
  std::string address_;
};

}  // namespace orvex::test
