/*
 * Checks how a folder's branch and repository name are found: from the files under .git when those
 * settle the answer, and by running git when they do not. Real repositories are built in a
 * temporary folder and read through the direct, file-only and cached calls. The cache and the git
 * gate are shared by the whole process, so the cache test moves a test clock instead of waiting,
 * and holds the gate's places to keep a refresh from finishing. The last tests give plain text to
 * the path, config and URL parsers.
 */
#include "git/git_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "common/home.h"
#include "git/git_gate.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::git {
namespace {

using namespace std::chrono_literals;

// Runs through the shell: the folder is quoted but args is not, so the shell splits it into words.
// A failed assertion returns only from this helper; the caller carries on.
void git(const std::filesystem::path& repo, const std::string& args) {
  std::string line = "git -C '" + repo.string() + "' " + args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A repository on `branch` with one commit and the given origin.
std::filesystem::path make_repo(const test::TempDir& dir, const std::string& name, const std::string& branch,
                                const std::string& origin) {
  auto repo = dir / name;
  std::filesystem::create_directories(repo);
  git(repo, "init -q -b " + branch);
  // The identity is passed here because the fixture's HOME holds no git configuration. The empty
  // commit gives the branch something to point at, which detaching, branching and adding a
  // worktree need.
  git(repo, "-c user.name=t -c user.email=t@t commit -q --allow-empty -m first");
  if (!origin.empty()) git(repo, "remote add origin " + origin);
  return repo;
}

TEST(GitProcessGate, NeverMoreThanItsPlacesAndAllComeBack) {
  GitProcessGate gate(kGitGatePlaces);
  std::atomic<int> running{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        auto place = git_gate_acquire(gate);
        int now = ++running;
        // Raises most to now unless it is already as high. A failed exchange reloads seen: with
        // now 3 and seen 2, another thread storing 4 makes the exchange fail, seen becomes 4 and
        // the loop ends without lowering the record.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(100us);
        // Counted down before place is destroyed at the end of the body; the other order would let
        // the next thread in while this one still counts, and most could pass 4 with a correct
        // gate.
        --running;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), 4);
  EXPECT_EQ(gate.in_use(), 0u);
  // A moved place is given back once.
  auto a = gate.acquire();
  // The move neither takes a second place nor gives the first back, so one stays in use until b
  // releases it.
  GitGatePlace b = std::move(a);
  EXPECT_EQ(gate.in_use(), 1u);
  b.release();
  EXPECT_EQ(gate.in_use(), 0u);
}

// Each test runs git with a HOME of its own, so no user configuration applies.
class GitInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", (dir / "home").string());
    // Git reads a configuration from this folder as well as from HOME, so both must point into the
    // temporary folder.
    env_.set("XDG_CONFIG_HOME", (dir / "home" / ".config").string());
    std::filesystem::create_directories(dir / "home");
  }
  test::TempDir dir;
  test::EnvGuard env_;
};

TEST_F(GitInfoTest, GitRunsWaitForAPlaceOfTheGitGate) {
  auto repo = make_repo(dir, "app", "main", "https://example.com/team/app.git");
  std::vector<GitGatePlace> held;
  for (size_t i = 0; i < git_gate().capacity(); ++i) held.push_back(git_gate_acquire(git_gate()));
  auto asked = std::async(std::launch::async, [&] { return read_git_info(repo.string()); });
  EXPECT_EQ(asked.wait_for(300ms), std::future_status::timeout);
  // One free place must be enough for the whole read, however many git runs it makes.
  held.pop_back();
  ASSERT_EQ(asked.wait_for(20s), std::future_status::ready);
  auto info = asked.get();
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.name, "app");
  held.clear();
  EXPECT_EQ(git_gate().in_use(), 0u);
}

TEST_F(GitInfoTest, FactsFromTheRepositoryFiles) {
  auto repo = make_repo(dir, "plain", "main", "git@host:team/app.git");
  bool complete = false;
  auto info = read_git_info_from_files((repo / "sub").string(), &complete);
  // A folder that does not exist answers its own name.
  EXPECT_TRUE(complete);
  EXPECT_FALSE(info.branch);
  EXPECT_EQ(info.name, "sub");
  // Once the folder exists, the search climbs to the repository above it, and the name comes from
  // the origin URL, not from the folder plain.
  std::filesystem::create_directories(repo / "sub");
  info = read_git_info_from_files((repo / "sub").string(), &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(info.branch, "main");
  EXPECT_EQ(info.name, "app");

  // A detached head gives a short commit id and is not trusted without git.
  git(repo, "checkout -q --detach");
  info = read_git_info_from_files(repo.string(), &complete);
  EXPECT_FALSE(complete);
  ASSERT_TRUE(info.branch);
  EXPECT_EQ(info.branch->size(), 7u);

  // A linked worktree reads its own HEAD and the common config.
  git(repo, "checkout -q main");
  // The path is relative to the repository given with -C, so the worktree lands beside it in dir.
  git(repo, "worktree add -q -b topic/one ../linked");
  info = read_git_info_from_files((dir / "linked").string(), &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(info.branch, "topic/one");
  EXPECT_EQ(info.name, "app");

  // Outside any repository: the folder's own name.
  std::filesystem::create_directories(dir / "loose");
  info = read_git_info_from_files((dir / "loose").string(), &complete);
  EXPECT_TRUE(complete);
  EXPECT_FALSE(info.branch);
  EXPECT_EQ(info.name, "loose");
}

TEST_F(GitInfoTest, AnIncludedConfigIsRefreshedThroughGit) {
  auto repo = make_repo(dir, "folder", "main", "");
  // The name real occurs only in this included file, so seeing it later proves that git was asked.
  test::write_file(dir / "extra.config", "[remote \"origin\"]\n\turl = https://example.com/team/real.git\n");
  git(repo, "config include.path " + (dir / "extra.config").string());
  // The files alone cannot tell the origin: the folder's name, then git's answer.
  auto first = cached_git_info(repo.string());
  EXPECT_EQ(first.branch, "main");
  EXPECT_EQ(first.name, "folder");
  GitInfo later;
  for (int i = 0; i < 200; ++i) {
    later = cached_git_info(repo.string());
    if (later.name == "real") break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(later.name, "real");
  EXPECT_EQ(later.branch, "main");
}

// Threads of this process whose name begins with the text.
int threads_named(const std::string& prefix) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name = test::read_file(task.path() / "comm");
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

TEST_F(GitInfoTest, EntriesAreFreshForThreeSecondsAndGoneAfterTenMinutes) {
  auto repo = make_repo(dir, "fresh", "main", "https://example.com/team/app.git");
  // The process's helper threads for children start with the first git run
  // and take the name of the thread that starts them: start them here.
  EXPECT_EQ(git_default_remote(repo.string()), "origin");
  EXPECT_EQ(cached_git_info(repo.string()).branch, "main");
  test::write_file(repo / ".git" / "HEAD", "ref: refs/heads/other\n");
  EXPECT_EQ(cached_git_info(repo.string()).branch, "main");  // from memory
  advance_git_info_clock_for_tests(3s);
  EXPECT_EQ(cached_git_info(repo.string()).branch, "other");

  // An included config needs git: one refresh thread per folder, however
  // many callers; the stale entry is answered meanwhile.
  auto slow = make_repo(dir, "slow", "main", "https://example.com/team/real.git");
  // Git skips an include that does not exist, but the files alone no longer settle the origin:
  // they give slow, git gives real.
  git(slow, "config include.path /nonexistent");
  GitInfo refreshed;
  for (int i = 0; i < 400 && refreshed.name != "real"; ++i) {
    refreshed = cached_git_info(slow.string());
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_EQ(refreshed.name, "real");
  // The first refresh thread must be gone, or it would be counted with the next one below.
  for (int i = 0; i < 400 && threads_named("git-info-refres") > 0; ++i) std::this_thread::sleep_for(10ms);
  std::vector<GitGatePlace> held;
  // With no place free, the next refresh stays blocked and can be counted.
  for (size_t i = 0; i < git_gate().capacity(); ++i) held.push_back(git_gate_acquire(git_gate()));
  // Four seconds is past the three of freshness and far from ten minutes, so the old answer still
  // stands while a refresh starts.
  advance_git_info_clock_for_tests(4s);
  std::vector<std::thread> callers;
  std::atomic<int> stale{0};
  for (int i = 0; i < 12; ++i)
    callers.emplace_back([&] { stale += cached_git_info(slow.string()).name == "real" ? 1 : 0; });
  for (auto& t : callers) t.join();
  EXPECT_EQ(stale.load(), 12);
  // The refresh thread names itself once it runs, which may be after the
  // callers have their answers; it then waits for a place of the gate.
  for (int i = 0; i < 400 && threads_named("git-info-refres") == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads_named("git-info-refres"), 1);
  // The blocked refresh could not renew the entry, now at least 604 s old by the test clock.
  advance_git_info_clock_for_tests(600s);
  EXPECT_EQ(cached_git_info(slow.string()).name, "slow");  // evicted: the files' facts
  // Lets the refresh finish, so that no thread still works in the folder when the fixture is
  // destroyed.
  held.clear();
  for (int i = 0; i < 400 && threads_named("git-info-refres") > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads_named("git-info-refres"), 0);
}

TEST_F(GitInfoTest, DefaultRemoteAndDefaultBranch) {
  // trunk is neither main nor master, so no default branch is found until one of those exists;
  // main then wins over master.
  auto repo = make_repo(dir, "r", "trunk", "");
  EXPECT_EQ(git_default_remote(repo.string()), std::nullopt);
  EXPECT_EQ(git_default_branch(repo.string(), std::nullopt), std::nullopt);
  git(repo, "branch master");
  EXPECT_EQ(git_default_branch(repo.string(), std::nullopt), "master");
  git(repo, "branch main");
  EXPECT_EQ(git_default_branch(repo.string(), std::nullopt), "main");

  auto other = make_repo(dir, "other", "develop", "");
  git(repo, "remote add upstream " + other.string());
  git(repo, "remote add vendor " + other.string());
  EXPECT_EQ(git_default_remote(repo.string()), "upstream");
  git(repo, "remote add origin " + other.string());
  EXPECT_EQ(git_default_remote(repo.string()), "origin");
  // Creates origin/develop, which set-head below needs as its target.
  git(repo, "fetch -q origin");
  EXPECT_EQ(git_default_branch(repo.string(), std::string("origin")), "main");  // no remote HEAD: local main
  git(repo, "remote set-head origin develop");
  EXPECT_EQ(git_default_branch(repo.string(), std::string("origin")), "develop");
}

TEST(ExpandHomePath, TildeForms) {
  test::EnvGuard env;
  env.unset("USERPROFILE");
  env.set("HOME", "/home/u");
  struct Case {
    const char* path;
    const char* expanded;
  };
  // A tilde counts only at the start, and only when alone or followed by a slash or backslash, so
  // ~src is not looked up as a user's home.
  for (const auto& c : std::vector<Case>{{"~", "/home/u"},
                                         {"~/src", "/home/u/src"},
                                         {"~\\src", "/home/u/src"},
                                         {"~src", "~src"},
                                         {"/abs/~", "/abs/~"},
                                         {"rel", "rel"}}) {
    EXPECT_EQ(expand_home_path(c.path), c.expanded) << c.path;
  }
}

// Url is a readable origin, NoOrigin a readable file without one, and Unsupported a file whose
// meaning the parser will not settle: bad quoting or escapes, includes, URL rewriting, a moved
// worktree or another ref storage. Section and key names match in any case, but the quoted remote
// name does not, so Origin is not origin.
TEST(GitConfig, OriginsAndRepositoryNames) {
  using K = GitConfigOrigin::Kind;
  struct Case {
    const char* text;
    K kind;
    const char* url;
  } cases[] = {
      {"[remote \"origin\"]\n\turl = \"https://h/a.git\" # note\n", K::Url, "https://h/a.git"},
      {"[remote \"origin\"]\nurl = git@h:a.git ; note\n", K::Url, "git@h:a.git"},
      {"[Remote \"origin\"]\nURL = https://h/b\n", K::Url, "https://h/b"},
      {"[remote.origin]\nurl = https://h/c\n", K::Url, "https://h/c"},
      {"[remote \"Origin\"]\nurl = https://h/d\n", K::NoOrigin, ""},
      {"[remote \"origin\"]\nurl = \"https://h/e\n", K::Unsupported, ""},
      {"[remote \"origin\"]\nurl = a\\qb\n", K::Unsupported, ""},
      {"[includeIf \"gitdir:~/\"]\npath = x\n", K::Unsupported, ""},
      {"[url \"https://h/\"]\ninsteadOf = gh:\n", K::Unsupported, ""},
      {"[core]\nworktree = /x\n", K::Unsupported, ""},
      {"[extensions]\nrefStorage = reftable\n", K::Unsupported, ""},
      {"[core]\nbare = false\n", K::NoOrigin, ""},
  };
  for (const auto& c : cases) {
    auto origin = parse_git_config_sections(c.text);
    EXPECT_EQ(origin.kind, c.kind) << c.text;
    EXPECT_EQ(origin.url, c.url) << c.text;
  }
  // Blanks, a trailing slash and .git are removed, the suffix more than once; a Windows path or ..
  // gives no name.
  EXPECT_EQ(repository_name_from_url(" https://h/team/app.git/ "), "app");
  EXPECT_EQ(repository_name_from_url("git@h:team/app.git.git"), "app");
  EXPECT_EQ(repository_name_from_url("C:\\repos\\app"), std::nullopt);
  EXPECT_EQ(repository_name_from_url("https://h/.."), std::nullopt);
}

}  // namespace
}  // namespace orvex::git
