// A private Secret Service for one test: a session bus of its own with an
// unlocked gnome-keyring on it; both are stopped by their pids at the end.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace orvex::test {

class SecretServiceSession {
 public:
  SecretServiceSession();
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  // Empty when the service answers; else why it could not be started.
  const std::string& failure() const { return failure_; }

 private:
  TempDir dir_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  std::string failure_;
  std::string saved_bus_address_;
  bool had_bus_address_ = false;
};

}  // namespace orvex::test
