// Listing the repositories inside a folder of checkouts, on real git
// repositories and a real linked worktree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/state.h"
#include "nested_repos/nested_repos.h"
#include "support/command_invoke.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"

namespace orvex::nested_repos {
namespace {

namespace stdfs = std::filesystem;

// Joins the names in the order given, so one comparison checks both the content and the sorting.
std::string names(const std::vector<records::NestedRepo>& repos) {
  std::string out;
  for (const auto& r : repos) out += (out.empty() ? "" : ",") + r.name;
  return out;
}

TEST(NestedRepos, ListsCheckoutsSortedAndSkipsHiddenAndNodeModules) {
  test::GitSandbox git;
  const stdfs::path root = git.dir / "checkouts";
  // All five are real repositories, so .hidden and node_modules can be left out only because of
  // their names. The plain folder and notes.txt below cover entries that are no repository at all.
  for (const char* name : {"beta", "Alpha", "gamma", ".hidden", "node_modules"}) git.make_repo("checkouts/" + std::string(name));
  stdfs::create_directories(root / "plain");
  test::write_file(root / "notes.txt", "x");
  // A linked worktree: its ".git" is a file.
  test::git_ok(root / "gamma", {"worktree", "add", "-q", (root / "delta").string()});
  ASSERT_TRUE(stdfs::is_regular_file(root / "delta" / ".git"));

  const auto repos = nested_repos_list(root);
  EXPECT_EQ(names(repos), "Alpha,beta,delta,gamma");
  EXPECT_EQ(repos[0].path, (root / "Alpha").string());

  framework::StateRegistry states;
  const auto answer = test::invoke_command(states, "git_nested_repos", "{\"cwd\":" + test::json_quoted(root.string()) + "}");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json.find("\"name\":\"Alpha\""), answer.json.find("\"name\""));
}

TEST(NestedRepos, EmptyInsideARepositoryForAFileAndPastTheLimit) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("outer");
  git.make_repo("outer/sub/inner");
  EXPECT_TRUE(nested_repos_list(repo).empty());
  // The folder sub has no .git of its own and does hold the checkout inner, yet the list is empty
  // because sub lies inside outer.
  EXPECT_TRUE(nested_repos_list(repo / "sub").empty());
  test::write_file(git.dir / "file.txt", "x");
  EXPECT_TRUE(nested_repos_list(git.dir / "file.txt").empty());
  EXPECT_TRUE(nested_repos_list(git.dir / "missing").empty());

  const stdfs::path many = git.dir / "many";
  // An empty .git directory is enough to count as a checkout here, which saves running git 24
  // times.
  for (int i = 0; i < 24; ++i) stdfs::create_directories(many / ("r" + std::to_string(i)) / ".git");
  EXPECT_EQ(nested_repos_list(many).size(), 24u);
  // The 25th checkout empties the whole list; it is not cut to the first 24.
  stdfs::create_directories(many / "r24" / ".git");
  EXPECT_TRUE(nested_repos_list(many).empty());
}

}  // namespace
}  // namespace orvex::nested_repos
