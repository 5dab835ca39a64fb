// A home folder, data and config folders and a bin folder of fake agent
// tools for one test; the bin folder leads the program's PATH.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "platform/process_snapshot.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::test {

// True once the process has ended, within the limit.
inline bool gone_within(std::uint32_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!platform::process_is_active(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class HarnessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.path().string());
    env.set("XDG_DATA_HOME", (home / "data").string());
    env.set("XDG_CONFIG_HOME", (home / "config").string());
    env.unset("USERPROFILE");
    const char* path = std::getenv("PATH");
    env.set("PATH", bin().string() + ":" + (path ? path : "/usr/bin:/bin"));
    std::filesystem::create_directories(bin());
  }
  std::filesystem::path bin() const { return home / "bin"; }
  // An executable script in the bin folder.
  std::string tool(const std::string& name, const std::string& body) {
    return write_script(bin() / name, body).string();
  }

  TempDir home;
  EnvGuard env;
};

}  // namespace orvex::test
