// Worker worktrees through the commands on a real repository: seeding from
// the lead's checkout, recovery of a leftover worktree or branch, and removal
// with the temporary branch.
#include "worktrees/orchestration_worktrees.h"

#include <gtest/gtest.h>

#include "worktrees/worktree_fixture.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;
using testing::q;

// The slash becomes a hyphen in the folder name, as worker() expects.
constexpr const char* kBranch = "ox/orch-3f2a9c1e7b4d";

class OrchestrationWorktrees : public testing::WorktreeFixture {
 protected:
  // The commit comes first and the edits after it, so the checkout differs from HEAD in three
  // ways. A worktree made from HEAD alone would have the old tool.sh, still have gone.txt and lack
  // the new file.
  void SetUp() override {
    WorktreeFixture::SetUp();
    test::write_file(repo / "tool.sh", "echo one\n");
    // Set before the commit so that git records the executable bit.
    fs::permissions(repo / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
    test::write_file(repo / "gone.txt", "will be deleted\n");
    test::write_file(repo / "dir" / "kept.txt", "kept\n");
    git.commit_all(repo, "files");
    // The lead's uncommitted state: modified (mode kept), deleted, untracked.
    test::write_file(repo / "tool.sh", "echo two\n");
    fs::remove(repo / "gone.txt");
    // By default git quotes and escapes names with such letters in its listings, so this file is
    // seeded only if the listing is read in a way that gives the real name.
    test::write_file(repo / "dir" / "new file ü.txt", "new\n");
  }
  // The same body serves the creation and the branch removal, as both take a folder and a branch.
  std::string create(const std::string& branch = kBranch) {
    return "{\"cwd\":" + q(repo) + ",\"branch\":" + test::json_quoted(branch) + "}";
  }
  fs::path worker() const { return root() / "ox-orch-3f2a9c1e7b4d"; }
  // The full ref name keeps a tag or a remote branch of the same name from counting. The exit code
  // alone gives the answer.
  bool branch_exists(const std::string& branch) {
    return test::run_git_in(repo, {"rev-parse", "--verify", "refs/heads/" + branch}).code == 0;
  }
};

TEST_F(OrchestrationWorktrees, SeededFromTheCheckoutAndRecoveredWhileItMatches) {
  // The spaces around the branch must not reach the branch name or the folder name.
  const json::Value created = ok("git_orchestration_worktree_create", create(std::string(" ") + kBranch + " "));
  EXPECT_EQ(created["path"].as_string(), worker().string());
  EXPECT_EQ(created["branch"].as_string(), kBranch);
  EXPECT_EQ(test::read_file(worker() / "tool.sh"), "echo two\n");
  EXPECT_NE(fs::status(worker() / "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  // HEAD still has this file, so the new worktree starts with it and seeding has to delete it.
  EXPECT_FALSE(fs::exists(worker() / "gone.txt"));
  EXPECT_EQ(test::read_file(worker() / "dir" / "new file ü.txt"), "new\n");
  EXPECT_EQ(test::read_file(worker() / "dir" / "kept.txt"), "kept\n");

  // Again while it matches: the same worktree, nothing else made.
  const json::Value again = ok("git_orchestration_worktree_create", create());
  EXPECT_EQ(json::to_text(again), json::to_text(created));

  // A changed file differs.
  test::write_file(worker() / "tool.sh", "echo three\n");
  const std::string incomplete = std::string("The recovered orchestration worktree for ") + kBranch +
                                 " is incomplete or has unexpected changes. It was kept for manual review.";
  EXPECT_EQ(error("git_orchestration_worktree_create", create()), incomplete);
  // With the old content back, recovery works again, so the refusal left no lasting mark on the
  // worktree.
  test::write_file(worker() / "tool.sh", "echo two\n");
  EXPECT_TRUE(call("git_orchestration_worktree_create", create()).ok);
  // The checkout gains a commit.
  git.commit_all(repo, "lead moved on");
  // The files still match, since the commit only took in what was already seeded. What differs now
  // is the commit the worker started from.
  EXPECT_EQ(error("git_orchestration_worktree_create", create()), incomplete);
  EXPECT_TRUE(fs::exists(worker() / "tool.sh"));
}

TEST_F(OrchestrationWorktrees, ALeftoverBranchIsReusedOnlyAtTheCheckoutsCommit) {
  // A branch without a worktree, as an interrupted creation could leave it. It points at the
  // checkout's HEAD, so it can be used.
  test::git_ok(repo, {"branch", kBranch});
  const json::Value created = ok("git_orchestration_worktree_create", create());
  EXPECT_EQ(created["branch"].as_string(), kBranch);
  EXPECT_EQ(test::read_file(worker() / "tool.sh"), "echo two\n");

  // HEAD~1 is the commit before "files", so work on this branch would start from an older state.
  // The refusal comes with no worktree folder left for it.
  test::git_ok(repo, {"branch", "ox/orch-old", "HEAD~1"});
  EXPECT_EQ(error("git_orchestration_worktree_create", create("ox/orch-old")),
            "The recovery branch ox/orch-old no longer starts at this checkout. Remove or rename it before retrying.");
  EXPECT_FALSE(fs::exists(root() / "ox-orch-old"));
}

TEST_F(OrchestrationWorktrees, ALinkOnTheWayUndoesTheCreation) {
  test::TempDir outside;
  test::write_file(outside / "secret.txt", "outside\n");
  // The link is untracked, so it is among the files to be seeded, and it leads out of the
  // repository.
  fs::create_directory_symlink(outside.path(), repo / "linked");
  const std::string text = std::string("Cannot seed orchestration worktree: linked contains a symbolic link");
  EXPECT_EQ(error("git_orchestration_worktree_create", create()), text);
  EXPECT_FALSE(fs::exists(worker()));
  EXPECT_FALSE(branch_exists(kBranch));
  // Git keeps its own list of worktrees apart from the folders. An entry left there would get in
  // the way of adding the same path again.
  EXPECT_EQ(test::git_ok(repo, {"worktree", "list", "--porcelain"}).find(worker().string()), std::string::npos);
}

TEST_F(OrchestrationWorktrees, RemovalParksForcesAndDeletesTheBranch) {
  ASSERT_TRUE(call("git_orchestration_worktree_create", create()).ok);
  // The session runs in a subfolder, so it must be found by containment and not by an equal path.
  add_session("worker", (worker() / "dir").string());
  // Git refuses to remove a worktree with untracked files unless forced, so this file makes the
  // test depend on force.
  test::write_file(worker() / "scratch.txt", "left behind\n");
  const json::Value removal =
      ok("git_orchestration_worktree_remove", "{\"cwd\":" + q(repo) + ",\"path\":" + q(worker()) + "}");
  EXPECT_EQ(json::to_text(removal), "{\"projectCwd\":" + q(repo) + ",\"sessionIds\":[\"worker\"]}");
  EXPECT_FALSE(fs::exists(worker()));
  EXPECT_FALSE(branch_exists(kBranch));
  // The session is kept: it is moved to the main checkout and marked. The removals table, checked
  // next, has no row left once the removal is complete.
  EXPECT_EQ(sql("SELECT cwd, worktree_removed FROM sessions;"), repo.string() + "|1\n");
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");
}

TEST_F(OrchestrationWorktrees, BranchRemoval) {
  // Folds both outcomes into one string, so a success reads "null" and a failure starts with
  // "error".
  auto remove = [&](const std::string& branch) {
    auto answer = call("git_orchestration_branch_remove", create(branch));
    return answer.ok ? answer.json : "error " + answer.json;
  };
  EXPECT_EQ(remove("main"), "error \"Only orchestration temporary branches can be removed here\"");
  // The name must begin with "ox/orch-", hyphen included, so this one is refused just as "main"
  // is.
  EXPECT_EQ(remove("ox/orch"), "error \"Only orchestration temporary branches can be removed here\"");
  // A branch that is already gone counts as removed, so a repeated removal succeeds.
  EXPECT_EQ(remove("ox/orch-gone"), "null");
  add_worktree("busy", "ox/orch-busy");
  EXPECT_EQ(remove("ox/orch-busy"), "error \"The orchestration branch still has a worktree\"");
  EXPECT_TRUE(branch_exists("ox/orch-busy"));
  test::git_ok(repo, {"branch", "ox/orch-x"});
  EXPECT_EQ(remove(" ox/orch-x "), "null");
  EXPECT_FALSE(branch_exists("ox/orch-x"));
  // The prefix is right but git rejects the two dots, and its message is passed on. Only the
  // beginning is compared, leaving the rest of git's wording open.
  EXPECT_EQ(remove("ox/orch-a..b").rfind("error \"fatal: 'ox/orch-a..b' is not a valid branch name", 0), 0u);
}

}  // namespace
}  // namespace orvex::worktrees
