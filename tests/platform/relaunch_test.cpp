// A detached start: the program runs in a process group of its own, and a
// program that cannot start is reported.
#include "platform/relaunch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace orvex::platform {
namespace {

TEST(SpawnDetached, RunsInAGroupOfItsOwnAndFailuresAreReported) {
  test::TempDir dir;
  auto out = dir / "group";
  ASSERT_TRUE(spawn_detached("/bin/sh", {"sh", "-c", "ps -o pgid= -p $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out.string()}));
  for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(out));
  long group = std::stol(test::read_file(out));
  EXPECT_NE(group, static_cast<long>(::getpgrp()));

  auto missing = spawn_detached(dir / "no-such-program", {"x"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Failed to start "), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace orvex::platform
