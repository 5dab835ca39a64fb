#include "worktrees/path_rules.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvex::worktrees {
namespace {

TEST(PathIsWithin, ContainmentRules) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "repo" / "sub" / "deep");
  std::filesystem::create_directories(dir / "repo-other");
  std::filesystem::create_directories(dir / "Repo");
  std::filesystem::create_directory_symlink(dir / "repo", dir / "link");
  auto d = dir.path();
  struct Case {
    std::filesystem::path folder, path;
    bool within;
  } cases[] = {
      {d / "repo", d / "repo", true},
      {d / "repo", d / "repo" / "sub" / "deep", true},
      {d / "repo/", d / "repo" / "sub", true},
      {d / "repo", d / "repo-other", false},
      {d / "repo" / "sub", d / "repo", false},
      {d / "repo", d / "Repo", false},               // exact comparison on this system
      {d / "link", d / "repo" / "sub", true},        // links are followed
      {d / "repo", d / "link" / "sub", true},
      {d / "gone", d / "gone" / "child", true},      // two missing ones compare as written
      {"/", d / "repo", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_is_within(c.folder, c.path), c.within) << c.folder << " " << c.path;
}

}  // namespace
}  // namespace orvex::worktrees
