#include "git/git_branches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/state.h"
#include "git/git_runner.h"
#include "support/command_invoke.h"
#include "support/git_daemon.h"
#include "support/git_repo.h"
#include "support/silent_listener.h"
#include "support/sshd.h"
#include "support/temp_dir.h"
#include "harness/tool_environment.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;

std::string error_of(const Status& s) { return s ? std::string("<ok>") : s.error(); }
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("<ok>") : r.error();
}

std::string head_of(const fs::path& repo) { return test::git_ok(repo, {"rev-parse", "--abbrev-ref", "HEAD"}); }

class GitBranchesTest : public ::testing::Test {
 protected:
  // A served repository "owner/repo.git" with main and feature, and a clone
  // of it in "work".
  fs::path served_clone(test::GitDaemon& daemon) {
    auto seed = sandbox.make_repo("seed");
    test::write_file(seed / "f.txt", "1\n");
    sandbox.commit_all(seed, "one");
    test::git_ok(seed, {"branch", "feature"});
    fs::create_directories(sandbox.dir / "served" / "owner");
    test::git_ok(sandbox.dir.path(),
                 {"clone", "-q", "--bare", seed.string(), (sandbox.dir / "served" / "owner" / "repo.git").string()});
    auto work = sandbox.dir / "work";
    test::git_ok(sandbox.dir.path(), {"clone", "-q", daemon.url("owner/repo.git"), work.string()});
    return work;
  }

  test::GitSandbox sandbox;
  framework::StateRegistry states;
};

TEST_F(GitBranchesTest, ListingOrdersBranchesAndHidesDuplicates) {
  auto unborn = sandbox.make_repo("unborn", true);
  auto listed = read_git_branches(unborn.string());
  EXPECT_EQ(listed.current, std::optional<std::string>("main"));
  ASSERT_EQ(listed.branches.size(), 1u);
  EXPECT_TRUE(listed.branches[0].current);

  auto repo = sandbox.make_repo("r");
  auto upstream = sandbox.make_repo("other");
  test::git_ok(upstream, {"branch", "feature"});
  test::git_ok(upstream, {"branch", "Beta"});
  test::git_ok(repo, {"remote", "add", "origin", upstream.string()});
  test::git_ok(repo, {"remote", "add", "fork", upstream.string()});
  test::git_ok(repo, {"fetch", "-q", "origin"});
  test::git_ok(repo, {"fetch", "-q", "fork"});
  test::git_ok(repo, {"remote", "set-head", "origin", "main"});
  test::git_ok(repo, {"branch", "alpha"});
  test::git_ok(repo, {"branch", "gamma"});
  listed = read_git_branches(repo.string());
  std::vector<std::string> seen;
  for (const auto& b : listed.branches) seen.push_back(b.remote.value_or("") + ":" + b.name + (b.current ? "*" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{":main*", ":alpha", ":gamma", "fork:Beta", "origin:Beta", "fork:feature",
                                            "origin:feature"}));
  EXPECT_FALSE(listed.detached);

  test::git_ok(repo, {"checkout", "-q", "--detach"});
  listed = read_git_branches(repo.string());
  EXPECT_TRUE(listed.detached);
  EXPECT_EQ(listed.current->size(), 7u);
  EXPECT_EQ(read_git_branches((sandbox.dir / "home").string()).branches.size(), 0u);
}

TEST_F(GitBranchesTest, CheckoutAndCreationRefusals) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "f.txt", "base\n");
  sandbox.commit_all(repo, "base");
  test::git_ok(repo, {"checkout", "-q", "-b", "other"});
  test::write_file(repo / "f.txt", "other\n");
  sandbox.commit_all(repo, "other");
  test::git_ok(repo, {"checkout", "-q", "main"});
  test::write_file(repo / "f.txt", "local edit\n");

  EXPECT_EQ(error_of(checkout_git_branch(repo.string(), "other", std::nullopt)),
            "Your local changes would be overwritten. Commit or stash them first.");
  EXPECT_EQ(error_of(create_and_checkout_branch(repo.string(), "a..b")), "'a..b' is not a valid branch name");
  EXPECT_EQ(error_of(create_and_checkout_branch(repo.string(), "-f")), "'-f' is not a valid branch name");
  EXPECT_EQ(error_of(create_and_checkout_branch(repo.string(), "  ")), "Branch name cannot be empty");
  EXPECT_EQ(error_of(create_and_checkout_branch(repo.string(), "other")), "Branch other already exists");
  EXPECT_EQ(error_of(checkout_git_branch(repo.string(), "x", std::nullopt)), "Branch x not found");
  EXPECT_EQ(error_of(checkout_git_branch(repo.string(), "main", std::string("--orphan=x"))),
            "'--orphan=x/main' is not a valid branch name");
  EXPECT_EQ(head_of(repo), "main\n");
  EXPECT_EQ(checkout_git_branch(repo.string(), "main", std::string("  ")).value_or(""), "main");

  auto created = create_and_checkout_branch(repo.string(), "  topic ");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, "topic");
  EXPECT_EQ(head_of(repo), "topic\n");
  EXPECT_EQ(test::read_file(repo / "f.txt"), "local edit\n");
  EXPECT_EQ(error_of(stash_working_tree((sandbox.dir / "home").string(), std::nullopt)), "Not a git repository");
}

TEST_F(GitBranchesTest, PushPullSyncAndStashAgainstADaemon) {
  test::GitDaemon daemon(sandbox.dir / "served");
  ASSERT_TRUE(daemon.running());
  auto work = served_clone(daemon);

  // A name only the remote has becomes a tracking branch.
  ASSERT_EQ(checkout_git_branch(work.string(), "feature", std::nullopt).value_or(""), "feature");
  EXPECT_EQ(test::git_ok(work, {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/feature\n");

  ASSERT_TRUE(create_and_checkout_branch(work.string(), "topic"));
  test::write_file(work / "t.txt", "t\n");
  sandbox.commit_all(work, "topic work");
  ASSERT_TRUE(git_push_current_branch(work.string()));  // push -u origin HEAD
  EXPECT_EQ(test::git_ok(work, {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/topic\n");
  EXPECT_EQ(test::git_ok(sandbox.dir / "served" / "owner" / "repo.git", {"rev-parse", "--verify", "--quiet", "topic"}),
            test::git_ok(work, {"rev-parse", "HEAD"}));

  test::write_file(work / "t.txt", "t2\n");
  sandbox.commit_all(work, "more");
  EXPECT_TRUE(sync_with_upstream(work.string()));
  EXPECT_TRUE(run_git(work.string(), {"pull", "--ff-only"}));

  test::write_file(work / "t.txt", "dirty\n");
  ASSERT_TRUE(stash_working_tree(work.string(), std::string("  ")));
  EXPECT_EQ(test::git_ok(work, {"stash", "list", "--format=%s"}).rfind("WIP on topic", 0), 0u);
  test::write_file(work / "new.txt", "untracked\n");
  ASSERT_TRUE(stash_working_tree(work.string(), std::string("  saved  ")));
  EXPECT_EQ(test::git_ok(work, {"stash", "list", "-1", "--format=%s"}), "On topic: saved\n");
  EXPECT_FALSE(fs::exists(work / "new.txt"));

  auto lonely = sandbox.make_repo("lonely");
  EXPECT_EQ(error_of(git_push_current_branch(lonely.string())), "No git remote to push to");
}

TEST_F(GitBranchesTest, CloneNamesTheFolderAfterTheUrl) {
  test::GitDaemon daemon(sandbox.dir / "served");
  auto seed = sandbox.make_repo("seed");
  fs::create_directories(sandbox.dir / "served" / "owner");
  test::git_ok(sandbox.dir.path(),
               {"clone", "-q", "--bare", seed.string(), (sandbox.dir / "served" / "owner" / "repo.git").string()});
  auto parent = sandbox.dir / "clones";
  fs::create_directories(parent);

  auto answer = test::invoke_command(
      states, "clone_repo",
      "{\"url\":\" " + daemon.url("owner/repo.git/") + " \",\"parent\":\"" + parent.string() + "\"}");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "\"" + (parent / "repo").string() + "\"");
  EXPECT_TRUE(fs::exists(parent / "repo" / ".git"));

  struct Case {
    std::string url;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {daemon.url("owner/repo.git"), (parent / "repo").string() + " already exists"},
           {"ftp://example.com/a.git", "Enter an https, ssh, or git URL"},
           {"file:///tmp/a.git", "Enter an https, ssh, or git URL"},
           {"-uhttps://x/a.git", "Enter an https, ssh, or git URL"},
           {"-oProxyCommand=x@host:a.git", "Enter an https, ssh, or git URL"},
           {"me@-oProxyCommand=x:a.git", "Enter an https, ssh, or git URL"},
           {"me@host:", "Enter an https, ssh, or git URL"},
           {"owner/tool.git", "Enter an https, ssh, or git URL"},
           {"https://example.com/owner/..", "Could not infer repository name from URL"},
       }) {
    EXPECT_EQ(error_of(clone_repository(c.url, parent.string())), c.error) << c.url;
  }
  // An scp-style address over a real OpenSSH server: git finds the test's
  // ssh on the PATH the user's login profile gives, and the server's login
  // shell starts in the folder that serves "owner/tool.git".
  test::git_ok(sandbox.dir.path(),
               {"clone", "-q", "--bare", seed.string(), (sandbox.dir / "served" / "owner" / "tool.git").string()});
  {
    test::EnvGuard env;
    test::TempDir home;
    env.set("HOME", home.path().string());
    test::Sshd sshd(env);
    ASSERT_EQ(sshd.failure(), "");
    std::string profile = "PATH='" + (sshd.dir() / "bin").string() + "':\"$PATH\"; export PATH\n";
    for (const char* name : {".profile", ".bash_profile"}) test::write_file(home.path() / name, profile);
    std::ofstream(sshd.dir() / "ssh_config", std::ios::app) << "Host 127.0.0.1\n  Port " << sshd.port() << "\n";
    for (const fs::path& rc : {sshd.dir() / "shell-env", sshd.home() / ".bashrc"})
      std::ofstream(rc, std::ios::app) << "cd '" << (sandbox.dir / "served").string() << "'\n";
    harness::forget_shell_environment_probe();
    auto scp = clone_repository(" " + sshd.target() + ":owner/tool.git ", parent.string());
    harness::forget_shell_environment_probe();
    ASSERT_TRUE(scp) << scp.error();
    EXPECT_EQ(*scp, (parent / "tool").string());
    EXPECT_EQ(test::git_ok(parent / "tool", {"log", "-1", "--format=%s"}), test::git_ok(seed, {"log", "-1", "--format=%s"}));
    ASSERT_FALSE(sshd.ssh_runs().empty());
    EXPECT_NE(sshd.ssh_runs().back().find("git-upload-pack 'owner/tool.git'"), std::string::npos) << sshd.ssh_runs().back();
  }

  // A remote that never answers: the clone is ended at its time-out and
  // the folder it started is gone.
  test::SilentListener hung;
  git_timeouts().clone_ms = 1'000;
  auto timed_out =
      clone_repository("git://127.0.0.1:" + std::to_string(hung.port()) + "/owner/slow.git", parent.string());
  git_timeouts().clone_ms = 1'800'000;
  EXPECT_EQ(error_of(timed_out), "git clone timed out after 1 seconds");
  EXPECT_FALSE(fs::exists(parent / "slow"));
  EXPECT_EQ(hung.accepted(), 1);

  auto missing = clone_repository(daemon.url("owner/none.git"), parent.string());
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(parent / "none"));
}

}  // namespace
}  // namespace orvex::git
