// The folder commands through the program's dispatcher, on real folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fs/folder_listing.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

std::string json_text(const std::string& text) { return "\"" + text + "\""; }

// Puts the process in another current folder and back.
class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(const stdfs::path& folder) : saved_(stdfs::current_path()) {
    stdfs::current_path(folder);
  }
  ~CurrentFolderGuard() { stdfs::current_path(saved_); }

 private:
  stdfs::path saved_;
};

TEST(DefaultCwd, CurrentFolderThenHomeThenTilde) {
  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
  stdfs::path odd = dir / "back\\slash";
  stdfs::create_directories(odd / "gone");
  CurrentFolderGuard guard(odd);

  std::string odd_slashed = stdfs::canonical(odd).string();
  odd_slashed.replace(odd_slashed.find('\\'), 1, "/");
  EXPECT_EQ(test::invoke_command(states, "default_cwd", "{}").json, json_text(odd_slashed));

  // A current folder that was deleted cannot be read: the home folder answers.
  stdfs::current_path(odd / "gone");
  stdfs::remove(odd / "gone");
  env.unset("USERPROFILE");
  env.set("HOME", "/home\\someone");
  test::CommandAnswer home = test::invoke_command(states, "default_cwd", "{}");
  EXPECT_TRUE(home.ok);
  EXPECT_EQ(home.json, json_text("/home/someone"));

  env.unset("HOME");
  env.unset("HOMEDRIVE");
  env.unset("HOMEPATH");
  EXPECT_EQ(test::invoke_command(states, "default_cwd", "{}").json, json_text("~"));
}

}  // namespace
}  // namespace orvex::fs
