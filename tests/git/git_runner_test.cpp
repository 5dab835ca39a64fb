/*
 * Checks how git children are run: how many at once, for how long, and what becomes of their
 * output and exit code. Many tests define a git alias beginning with !, which git hands to a
 * shell, so that a real git process can wait, sleep, print or fail as wanted. Marker files and
 * polling show when such a child has started, and the gates' counts and /proc show what is left
 * behind. The time-outs the tests lower are shared by the whole process.
 */
#include "git/git_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "git/git_gate.h"
#include "support/git_repo.h"
#include "support/silent_listener.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An alias that marks its start, then waits for the release file.
std::vector<std::string> waiting_read(const fs::path& marker, const fs::path& release) {
  // Git appends the remaining words to a shell alias, so f receives the marker as $1 and the
  // release file as $2.
  return {"-c", "alias.hold=!f() { touch \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.02; done; echo held; }; f", "hold",
          marker.string(), release.string()};
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

int count_existing(const std::vector<fs::path>& files) {
  int n = 0;
  for (const auto& f : files) n += fs::exists(f) ? 1 : 0;
  return n;
}

// Zombie children of this process (the state letter in /proc/PID/stat).
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // Some entries are not processes, and a process may vanish during the walk; both are passed
    // over.
    if (!in || !std::getline(in, stat)) continue;
    // The command name stands in parentheses and may itself hold a closing one. In "12 (a) b) Z 7"
    // the last one ends the name, leaving state Z and parent 7.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == ::getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

class GitRunnerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Put back here so that a lowered limit does not reach the next test, even when an assertion
    // ended this one early.
    git_timeouts().read_ms = 30'000;
    git_timeouts().fetch_read_ms = 120'000;
    git_timeouts().change_ms = 120'000;
  }
  test::GitSandbox sandbox;
};

TEST_F(GitRunnerTest, FourReadsRunAndTheFifthWaitsForAPlace) {
  auto repo = sandbox.make_repo("r");
  auto release = sandbox.dir / "release";
  std::vector<fs::path> markers;
  std::vector<std::future<std::optional<std::string>>> reads;
  // Filled before a thread starts: the threads read markers by reference, and a later push_back
  // could move its elements.
  for (int i = 0; i < 5; ++i) markers.push_back(sandbox.dir / ("started-" + std::to_string(i)));
  for (int i = 0; i < 5; ++i) {
    reads.push_back(std::async(
        std::launch::async, [&, i] { return git_trimmed_output(repo.string(), waiting_read(markers[i], release)); }));
  }
  ASSERT_TRUE(eventually([&] { return count_existing(markers) == 4; }))
      << count_existing(markers) << " started, " << git_gate().in_use() << " places taken";
  // Gives a fifth read time to start wrongly; checked at once, the count of 4 would prove little.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(count_existing(markers), 4);
  EXPECT_EQ(git_gate().in_use(), 4u);
  test::write_file(release, "");
  for (auto& r : reads) EXPECT_EQ(r.get(), std::optional<std::string>("held"));
  EXPECT_EQ(count_existing(markers), 5);
  EXPECT_EQ(git_gate().in_use(), 0u);
}

TEST_F(GitRunnerTest, TwoFetchesRunBesideFourReadsAThirdWaitsAndTimedOutFetchesAreReaped) {
  auto repo = sandbox.make_repo("r");
  test::SilentListener remote;
  // Long enough to see two fetches waiting on the silent remote, short enough for the third to
  // follow in a second round.
  git_timeouts().fetch_read_ms = 3'000;
  auto release = sandbox.dir / "release";
  std::vector<fs::path> markers;
  std::vector<std::future<std::optional<std::string>>> reads, fetches;
  for (int i = 0; i < 4; ++i) markers.push_back(sandbox.dir / ("started-" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) {
    reads.push_back(std::async(
        std::launch::async, [&, i] { return git_trimmed_output(repo.string(), waiting_read(markers[i], release)); }));
  }
  ASSERT_TRUE(eventually([&] { return count_existing(markers) == 4; }));
  const std::string url = "git://127.0.0.1:" + std::to_string(remote.port()) + "/owner/repo.git";
  for (int i = 0; i < 3; ++i)
    fetches.push_back(std::async(std::launch::async, [&] { return git_output(repo.string(), {"fetch", url}); }));
  ASSERT_TRUE(eventually([&] { return remote.accepted() == 2; }));
  // Fetches have a gate of their own: all four read places are taken and two fetches run all the
  // same.
  EXPECT_EQ(git_fetch_gate().in_use(), 2u);
  EXPECT_EQ(git_gate().in_use(), 4u);
  EXPECT_EQ(remote.accepted(), 2);  // the third fetch waits for a place

  for (auto& f : fetches) EXPECT_EQ(f.get(), std::nullopt);  // each ended by its time-out
  EXPECT_EQ(remote.accepted(), 3);
  EXPECT_EQ(git_fetch_gate().in_use(), 0u);
  test::write_file(release, "");
  for (auto& r : reads) EXPECT_TRUE(r.get().has_value());
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(GitRunnerTest, ATimedOutReadEndsItsWholeProcessGroup) {
  auto repo = sandbox.make_repo("r");
  git_timeouts().read_ms = 500;
  auto pid_file = sandbox.dir / "sleeper";
  // The sleep runs in the background of the alias's shell; ending git alone would leave it
  // running.
  auto answer = git_output(
      repo.string(), {"-c", "alias.nap=!f() { sleep 60 & echo $! > \"$1\"; wait; }; f", "nap", pid_file.string()});
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(git_gate().in_use(), 0u);
  EXPECT_EQ(zombie_children(), 0);
  pid_t sleeper = std::stoi(test::read_file(pid_file));
  // The sleep is not a direct child, so it may linger as a zombie until its adopter reaps it; gone
  // and zombie both count as ended.
  EXPECT_TRUE(eventually([&] {
    std::ifstream in("/proc/" + std::to_string(sleeper) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return true;
    return stat.find(") Z") != std::string::npos;
  }));
}

TEST_F(GitRunnerTest, ExitCodesAndAnswerShapes) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "a", "one\n");
  test::write_file(repo / "b", "two\n");
  // A diff that finds differences exits with 1, which counts as an answer here, but not when an
  // option stands before the subcommand.
  const std::vector<std::string> diff = {"diff", "--no-index", "--", "a", "b"};
  std::vector<std::string> literal_diff = diff;
  literal_diff.insert(literal_diff.begin(), "--literal-pathspecs");
  EXPECT_NE(git_output(repo.string(), diff)->find("+two"), std::string::npos);
  EXPECT_EQ(git_output(repo.string(), literal_diff), std::nullopt);
  EXPECT_EQ(git_output(repo.string(), {"rev-parse", "--verify", "--quiet", "nope"}), std::nullopt);
  auto limited = git_output_limited(repo.string(), diff, 1 << 20);
  ASSERT_TRUE(limited);
  EXPECT_FALSE(limited->truncated);
  EXPECT_EQ(git_output_limited(repo.string(), literal_diff, 1 << 20), std::nullopt);

  // Blank output is no answer to the trimming call, while the text call returns it as it is, and
  // empty output as an empty string.
  const std::vector<std::string> blank = {"-c", "alias.blank=!printf '  \\n'", "blank"};
  EXPECT_EQ(git_trimmed_output(repo.string(), blank), std::nullopt);
  EXPECT_EQ(git_output_text(repo.string(), blank), std::optional<std::string>("  \n"));
  EXPECT_EQ(git_output_text(repo.string(), {"diff"}), std::optional<std::string>(""));

  // The error text is standard error if there is any, else standard output, else the command line
  // followed by failed.
  auto silent = run_git(repo.string(), {"rev-parse", "--verify", "--quiet", "nope"});
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "git rev-parse --verify --quiet nope failed");
  auto both = run_git(repo.string(), {"-c", "alias.both=!echo out; echo err >&2; exit 3", "both"});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "err");
  auto out_only = run_git(repo.string(), {"-c", "alias.outonly=!echo out; exit 3", "outonly"});
  EXPECT_EQ(out_only.error(), "out");
  git_timeouts().change_ms = 1000;
  auto hung = run_git(repo.string(), {"-c", "alias.hang=!sleep 60", "hang"});
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "git hang timed out after 1 seconds");
}

TEST_F(GitRunnerTest, LimitedOutputStopsExactlyAtTheCap) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "blob", std::string(100'000, 'x'));
  const std::vector<std::string> cat = {"-c", "alias.dump=!cat blob", "dump"};
  // 100,000 bytes under a cap of 100,000 is a complete answer; one byte less of room cuts it and
  // says so, still as a success.
  auto exact = git_output_limited(repo.string(), cat, 100'000);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->truncated);
  EXPECT_EQ(exact->bytes.size(), 100'000u);
  auto over = git_output_limited(repo.string(), cat, 99'999);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->truncated);
  EXPECT_EQ(over->bytes.size(), 99'999u);
  EXPECT_EQ(git_gate().in_use(), 0u);
}

TEST_F(GitRunnerTest, ACancelFlagEndsALimitedRead) {
  auto repo = sandbox.make_repo("r");
  std::atomic<bool> cancel{false};
  auto started = sandbox.dir / "started";
  auto run = std::async(std::launch::async, [&] {
    return git_output_limited(repo.string(), {"-c", "alias.nap=!touch \"$1\"; sleep 60", "nap", started.string()},
                              1 << 20, &cancel);
  });
  // The flag is raised only once the child runs, so this tests ending a running read, not refusing
  // to start one.
  ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
  auto asked = std::chrono::steady_clock::now();
  cancel = true;
  EXPECT_EQ(run.get(), std::nullopt);
  // Well before the 60 s nap and the 120 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  EXPECT_EQ(zombie_children(), 0);
}

TEST(GitSubcommand, SkipsGitsOwnOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string subcommand;
  };
  // -c takes a value, so two words are skipped before clone; an empty list gives an empty name.
  for (const auto& c : std::vector<Case>{{{"fetch", "origin"}, "fetch"},
                                         {{"--literal-pathspecs", "fetch"}, "fetch"},
                                         {{"-c", "protocol.ext.allow=never", "clone", "--", "u"}, "clone"},
                                         {{}, ""}}) {
    EXPECT_EQ(git_subcommand(c.args), c.subcommand);
  }
  // Exit 1 from grep means no match, not failure; log has no such meaning, and 2 is an error even
  // for diff.
  EXPECT_TRUE(git_exit_is_ok(1, {"grep", "x"}));
  EXPECT_FALSE(git_exit_is_ok(1, {"log"}));
  EXPECT_FALSE(git_exit_is_ok(2, {"diff"}));
}

}  // namespace
}  // namespace orvex::git
