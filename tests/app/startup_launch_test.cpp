// Start at login: the XDG autostart entry is written, read back and removed.
#include "app/startup_launch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::app {
namespace {

TEST(StartupLaunch, EntryWrittenReadAndRemoved) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  auto entry = autostart_entry_path();
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, dir / "config" / "autostart" / "com.orvex.desktop.desktop");

  ASSERT_TRUE(startup_launch_enabled());
  EXPECT_FALSE(*startup_launch_enabled());
  ASSERT_TRUE(set_startup_launch(true));
  EXPECT_TRUE(*startup_launch_enabled());
  std::string text = test::read_file(*entry);
  auto exec = text.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  std::string line = text.substr(exec + 6, text.find('\n', exec + 1) - exec - 6);
  EXPECT_TRUE(line.ends_with(" --autostart")) << line;
  EXPECT_EQ(line.front(), '"');

  ASSERT_TRUE(set_startup_launch(false));
  EXPECT_FALSE(*startup_launch_enabled());
  EXPECT_FALSE(std::filesystem::exists(*entry));
  // Removing twice is not an error.
  EXPECT_TRUE(set_startup_launch(false));
}

TEST(StartupLaunch, FailureComesBackAsText) {
  test::TempDir dir;
  test::EnvGuard env;
  // The autostart folder's place is taken by a file.
  test::write_file(dir / "config" / "autostart", "x");
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  Status status = set_startup_launch(true);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
}

}  // namespace
}  // namespace orvex::app
