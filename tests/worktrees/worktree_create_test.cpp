// Creating worktrees and renaming their branches through the commands, on a
// real repository.
#include "worktrees/worktree_create.h"

#include <gtest/gtest.h>

#include "worktrees/worktree_fixture.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;
using testing::q;

// Sends the create and rename commands to a real repository and compares the answers with what git
// reports afterwards. Successful creations land in the default root beside the repository, under a
// folder named after the branch. The refusal tables mix messages worded by the program with lines
// passed on from git, which start with "fatal:". Cases of one table share a repository, so a
// refused case must leave nothing behind that the next one would trip over.
class WorktreeCreate : public testing::WorktreeFixture {
 protected:
  // Branch and base pass through json_quoted, so surrounding blanks and leading dashes reach the
  // command unchanged.
  std::string create_body(const std::string& branch, const std::string& base = "HEAD", bool existing = false) {
    return "{\"cwd\":" + q(repo) + ",\"branch\":" + test::json_quoted(branch) + ",\"base\":" +
           test::json_quoted(base) + ",\"existing\":" + (existing ? "true" : "false") + "}";
  }
  std::string rename_body(const fs::path& path, const std::string& branch) {
    return "{\"cwd\":" + q(repo) + ",\"path\":" + q(path) + ",\"branch\":" + test::json_quoted(branch) + "}";
  }
  // Git ends the hash with a newline, which is cut so that the result equals a record's head.
  std::string head_of(const fs::path& folder, const std::string& rev = "HEAD") {
    std::string out = test::git_ok(folder, {"rev-parse", rev});
    return out.substr(0, out.size() - 1);
  }
};

TEST_F(WorktreeCreate, NewBranchWithoutUpstreamInTheDefaultRoot) {
  // Made before the "later" commit, so base-branch stays one commit behind HEAD and the two
  // starting points can be told apart.
  test::git_ok(repo, {"branch", "base-branch"});
  test::write_file(repo / "later.txt", "later\n");
  git.commit_all(repo, "later");
  // A remote-tracking branch as the base: the new branch starts there and does not track it.
  test::git_ok(repo, {"update-ref", "refs/remotes/origin/base", head_of(repo, "base-branch")});

  // The blanks around the name are trimmed, and the slash becomes a dash in the folder: "
  // feature/x " gives branch feature/x in feature-x.
  const json::Value record = ok("git_worktree_create", create_body(" feature/x ", "origin/base"));
  fs::path folder = root() / "feature-x";
  EXPECT_EQ(record["path"].as_string(), folder.string());
  EXPECT_EQ(record["branch"].as_string(), "feature/x");
  EXPECT_EQ(record["head"].as_string(), head_of(repo, "base-branch"));
  EXPECT_FALSE(record["isMain"].as_bool());
  EXPECT_TRUE(record["dirty"].is_null());
  EXPECT_TRUE(record["sessionIds"].as_array().empty());
  EXPECT_TRUE(fs::is_regular_file(folder / "README.md"));
  // later.txt exists only in the newer commit, so its absence shows the checkout came from the
  // base and not from HEAD.
  EXPECT_FALSE(fs::exists(folder / "later.txt"));
  // Git fails to resolve @{upstream} for a branch that tracks nothing, so a non-zero code is the
  // wanted outcome.
  EXPECT_NE(test::run_git_in(repo, {"rev-parse", "--abbrev-ref", "feature/x@{upstream}"}).code, 0);

  // An existing local branch, checked out as it is.
  const json::Value existing = ok("git_worktree_create", create_body("base-branch", "ignored", true));
  // No revision is called "ignored" here, so this success also shows that the base plays no part
  // when existing is true.
  EXPECT_EQ(existing["path"].as_string(), (root() / "base-branch").string());
  EXPECT_EQ(existing["branch"].as_string(), "base-branch");
}

TEST_F(WorktreeCreate, RefusalsBeforeAndFromGit) {
  add_worktree("taken", "feature/taken");
  // A plain folder, not a worktree: feature/y is free as a branch, but its folder name is
  // occupied.
  fs::create_directories(root() / "feature-y");
  // The feature/z case passes a base shaped like a git option with a touch command; this file
  // would appear if it were run.
  auto marker = repo / ".git" / "x";
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {create_body("-x"), "Enter a valid branch name"},
      {create_body("@x"), "Enter a valid branch name"},
      {create_body("   "), "Enter a valid branch name"},
      {create_body("feature/taken"), "This branch already has a working copy. Select it from the picker."},
      {create_body("feature/taken", "HEAD", true), "This branch already has a working copy. Select it from the picker."},
      {create_body("feature/y"), (root() / "feature-y").string() + " already exists. Choose another branch name."},
      {create_body("feature/z", "--upload-pack=touch " + marker.string()), "fatal: Needed a single revision"},
      {create_body("no-such", "HEAD", true), "fatal: Needed a single revision"},
      {create_body("bad..name"), "fatal: 'bad..name' is not a valid branch name"},
  };
  for (const auto& c : cases) EXPECT_EQ(error("git_worktree_create", c.body), c.error) << c.body;
  EXPECT_FALSE(fs::exists(marker));
  // The refused base must leave neither a folder nor a half-made branch.
  EXPECT_FALSE(fs::exists(root() / "feature-z"));
  EXPECT_NE(test::run_git_in(repo, {"rev-parse", "--verify", "refs/heads/feature/z"}).code, 0);
}

TEST_F(WorktreeCreate, RenamesOnlyTheProgramsOwnBranches) {
  auto ox = add_worktree("ox-a", "ox/a");
  auto named = add_worktree("feature-x", "feature/x");
  auto detached = root() / "detached";
  test::git_ok(repo, {"worktree", "add", "-q", "--detach", detached.string()});

  // Only the branch changes; the folder keeps its old name ox-a, as the path check shows.
  const json::Value renamed = ok("git_worktree_rename_branch", rename_body(ox, " ox/b "));
  EXPECT_EQ(renamed["branch"].as_string(), "ox/b");
  EXPECT_EQ(renamed["path"].as_string(), ox.string());
  // Git marks a branch checked out in another worktree with "+". The single line also proves that
  // ox/a is gone.
  EXPECT_EQ(test::git_ok(repo, {"branch", "--list", "ox/*"}), "+ ox/b\n");

  // The same name runs no git: a locked ref store would make a rename fail.
  test::write_file(repo / ".git" / "refs" / "heads" / "ox" / "b.lock", "");
  EXPECT_EQ(ok("git_worktree_rename_branch", rename_body(ox, "ox/b"))["branch"].as_string(), "ox/b");
  // Removed before the table, so that the refusals below have their own causes and not the lock.
  fs::remove(repo / ".git" / "refs" / "heads" / "ox" / "b.lock");

  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {rename_body(repo, "ox/c"), "The main working copy cannot be renamed here"},
      {rename_body(detached, "ox/c"), "The worktree is detached"},
      {rename_body(named, "ox/c"), "Only automatically created worktree branches can be renamed"},
      {rename_body(git.dir / "elsewhere", "ox/c"), "This path is not a registered worktree of this repository"},
      {rename_body(ox, "-c"), "Enter a valid branch name"},
      {rename_body(ox, "feature/x"), "fatal: a branch named 'feature/x' already exists"},
  };
  // A command that succeeds yields "" from error(), so a case wrongly accepted fails here too.
  for (const auto& c : cases) EXPECT_EQ(error("git_worktree_rename_branch", c.body), c.error) << c.body;
}

}  // namespace
}  // namespace orvex::worktrees
