/*
 * Tries three path functions on real folders and links: whether one path lies inside another,
 * whether a relative path passes through a link, and whether listed files differ between two
 * trees. Links are treated differently by each: containment follows them, the walk reports them,
 * and the comparison does not look behind them. Every test builds its own temporary tree, so none
 * depends on another.
 */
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
  // "repo-other" begins with the text of "repo", so comparing plain strings instead of whole path
  // parts would wrongly put it inside.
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

TEST(PathHasLink, WalksEveryPart) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "real" / "sub");
  test::write_file(dir / "real" / "sub" / "f.txt", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  std::filesystem::create_symlink(dir / "real" / "sub" / "f.txt", dir / "real" / "file-link");
  EXPECT_FALSE(path_has_link(dir.path(), "real/sub/f.txt"));
  // The walk meets a part that does not exist and reports no link.
  EXPECT_FALSE(path_has_link(dir.path(), "real/missing/deeper"));
  EXPECT_TRUE(path_has_link(dir.path(), "link/sub/f.txt"));
  // The last part counts too, not just the folders leading to it.
  EXPECT_TRUE(path_has_link(dir.path(), "real/file-link"));
  EXPECT_FALSE(path_has_link(dir.path(), "real/sub/f.txt/beyond"));  // a file met mid-way is not a link
}

TEST(ListedFilesDiffer, ComparesListedPathsWithoutFollowingLinks) {
  test::TempDir dir;
  auto a = dir / "a";
  auto b = dir / "b";
  test::write_file(a / "same.txt", "same");
  test::write_file(b / "same.txt", "same");
  // Same length, different last byte, so comparing sizes would not be enough.
  test::write_file(a / "byte.txt", "abcd");
  test::write_file(b / "byte.txt", "abce");
  test::write_file(a / "only-a.txt", "x");
  std::filesystem::create_directories(a / "folder");
  std::filesystem::create_directories(b / "folder");
  test::write_file(dir / "elsewhere" / "f.txt", "other");
  // In one tree this is a link and in the other a real folder. The texts behind them differ,
  // "other" and "different", yet the path is not reported.
  std::filesystem::create_directory_symlink(dir / "elsewhere", a / "linked");
  test::write_file(b / "linked" / "f.txt", "different");
  using List = std::vector<std::string>;
  EXPECT_FALSE(listed_files_differ(a, b, List{"same.txt", "missing-in-both.txt"}));
  EXPECT_TRUE(listed_files_differ(a, b, List{"same.txt", "byte.txt"}));
  EXPECT_TRUE(listed_files_differ(a, b, List{"only-a.txt"}));
  // A folder is not a file to compare, so it counts as a difference even when both sides have one.
  EXPECT_TRUE(listed_files_differ(a, b, List{"folder"}));
  EXPECT_FALSE(listed_files_differ(a, b, List{"linked/f.txt"}));
  // The trees do differ, but only listed paths are looked at.
  EXPECT_FALSE(listed_files_differ(a, b, List{}));
}

}  // namespace
}  // namespace orvex::worktrees
