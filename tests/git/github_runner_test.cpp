#include "git/gh_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "git/github.h"
#include "support/git_repo.h"
#include "support/stand_in_gh.h"
#include "support/tool_search_path.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Gives a fixed word on success, so a run that should have failed shows up as a mismatch instead
// of reading an error that is not there.
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("<ok>") : r.error();
}

// Formats in UTC with whole seconds; the fraction of t is lost, which the pause test below has to
// allow for.
std::string rfc3339(Clock::time_point t) {
  std::time_t s = Clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

class GhRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_gh_rate_limit_pause(); }
  void TearDown() override {
    clear_gh_rate_limit_pause();
    gh_timeouts().run_ms = 120'000;
  }
  std::string folder() const { return sandbox.dir.path().string(); }

  // The order of these members matters: tools is built from env and the sandbox, and gh from the
  // folder of tools, so moving one up would hand it an object not yet constructed.
  test::GitSandbox sandbox;
  test::EnvGuard env;
  test::ToolSearchPath tools{env, sandbox.dir};
  test::StandInGh gh{tools.bin(), sandbox.dir / "gh-log"};
};

TEST_F(GhRunnerTest, AnswersErrorsAndTheEnvironmentOfEveryRun) {
  gh.behave(R"(case "$1" in
  ok) printf '  answer \n\n' ;;
  blank) printf '\n  \n' ;;
  err) echo out; echo "  the error " >&2; exit 1 ;;
  out) echo " only out "; exit 2 ;;
  *) exit 1 ;;
esac)");
  // The flag decides about blank output: false makes it an error, true gives an empty answer.
  EXPECT_EQ(run_gh(folder(), {"ok"}, false).value(), "answer");
  EXPECT_EQ(error_of(run_gh(folder(), {"blank"}, false)), "gh returned no output");
  EXPECT_EQ(run_gh(folder(), {"blank"}, true).value(), "");
  EXPECT_EQ(error_of(run_gh(folder(), {"err"}, false)), "the error");
  EXPECT_EQ(error_of(run_gh(folder(), {"out"}, false)), "only out");
  // This run prints nothing on either stream, so the message is built from its arguments.
  EXPECT_EQ(error_of(run_gh(folder(), {"pr", "view"}, false)), "gh pr view failed");

  auto envs = gh.environments();
  ASSERT_EQ(envs.size(), 6u);
  for (const auto& vars : envs) {
    EXPECT_EQ(vars.at("GIT_TERMINAL_PROMPT"), "0");
    EXPECT_EQ(vars.at("GH_PROMPT_DISABLED"), "1");
    EXPECT_EQ(vars.at("GH_PAGER"), "cat");
    EXPECT_EQ(vars.at("GIT_PAGER"), "cat");
    EXPECT_EQ(vars.at("stdin"), "/dev/null");
  }

  fs::remove(tools.bin() / "gh");
  EXPECT_EQ(error_of(run_gh(folder(), {"ok"}, false)), "GitHub CLI (`gh`) is not installed.");
}

TEST_F(GhRunnerTest, ARunPastTheTimeOutIsEndedAndReaped) {
  gh_timeouts().run_ms = 1'000;
  // exec keeps the shell's pid, so the number written names the sleep that the time-out has to
  // end.
  gh.behave("echo $$ > \"$log/pid\"; exec sleep 60");
  auto answer = run_gh(folder(), {"pr", "view", "1"}, false);
  EXPECT_EQ(error_of(answer), "gh pr view 1 timed out after 1 seconds");
  auto pid = std::stoi(test::read_file(gh.log_dir() / "pid"));
  // The tree was killed and the child is reaped by its waiter: soon the pid
  // names no process at all (not even a zombie).
  bool gone = false;
  // Waits at most 500 times 10 ms, about 5 s. A zombie would still accept signal 0, so ESRCH shows
  // that the child was reaped.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ::kill(pid, 0) == -1 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(GhRunnerTest, RateLimitAnswersPauseEveryLaterRun) {
  // pauses tells whether the error starts a pause, queries whether a second gh run then asks for
  // the quota.
  struct Case {
    std::string error;
    bool pauses;
    bool queries;
  };
  const Case cases[] = {
      {"API Rate Limit EXCEEDED for user", true, false},
      {"GraphQL: API rate limit exceeded for user", true, true},
      {"You have exceeded a SECONDARY RATE LIMIT", true, false},
      {"triggered an abuse detection mechanism", true, false},
      {"api rate limit is close", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    clear_gh_rate_limit_pause();
    fs::remove(gh.log_dir() / "calls");
    // The second argument is graphql for the quota query but list for the failing run, so one
    // script serves both.
    gh.behave("case \"$2\" in graphql) echo '{\"data\":{\"rateLimit\":{\"remaining\":0,\"resetAt\":\"2000-01-01T00:00:00Z\"}}}';"
              " exit 0;; esac\necho '" + c.error + "' >&2; exit 1");
    auto before = Clock::now();
    EXPECT_EQ(error_of(run_gh(folder(), {"issue", "list"}, false)), c.error);
    auto pause = gh_rate_limit_pause();
    auto calls = gh.calls();
    if (!c.pauses) {
      EXPECT_FALSE(pause);
      EXPECT_EQ(calls.size(), 1u);
      continue;
    }
    if (c.queries) {
      // The query's reset lies in the past: the pause is dropped.
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[1], (std::vector<std::string>{"api", "graphql", "-f", std::string(kRateLimitQuery)}));
      EXPECT_FALSE(pause);
      continue;
    }
    ASSERT_TRUE(pause);
    EXPECT_EQ(calls.size(), 1u);
    // The pause ends 60 s after some moment during the run, hence between before plus 60 s and the
    // present plus 60 s.
    EXPECT_GE(pause->until, before + std::chrono::seconds(60));
    EXPECT_LE(pause->until, Clock::now() + std::chrono::seconds(60));
    // Refused word for word, another folder and other arguments, no process.
    EXPECT_EQ(error_of(run_gh("/", {"repo", "view"}, true)), c.error);
    EXPECT_EQ(gh.calls().size(), 1u);
  }
}

TEST_F(GhRunnerTest, TheGraphqlQueryStretchesOrDropsThePause) {
  // Ten minutes exceeds the 60 s pause used without a query, so the two cannot be confused.
  auto reset = Clock::now() + std::chrono::minutes(10);
  struct Case {
    std::string remaining;
    std::string reset_at;
    bool paused;
  };
  const Case cases[] = {{"5", rfc3339(reset), false}, {"0", rfc3339(reset), true}};
  for (const auto& c : cases) {
    clear_gh_rate_limit_pause();
    gh.behave("case \"$2\" in graphql) echo '{\"data\":{\"rateLimit\":{\"remaining\":" + c.remaining +
              ",\"resetAt\":\"" + c.reset_at + "\"}}}'; exit 0;; esac\n"
              "echo 'GraphQL: API rate limit exceeded' >&2; exit 1");
    EXPECT_EQ(error_of(run_gh(folder(), {"issue", "list"}, false)), "GraphQL: API rate limit exceeded");
    auto pause = gh_rate_limit_pause();
    ASSERT_EQ(pause.has_value(), c.paused);
    if (pause) {
      // The reset was sent without its fraction and the pause ends one second later: a reset at
      // 10.7 s is sent as 10 s and gives 11 s, which is not before the true reset.
      auto whole = std::chrono::time_point_cast<std::chrono::seconds>(reset);
      EXPECT_EQ(pause->until, whole + std::chrono::seconds(1));
    }
  }
}

TEST(GhRateLimitAnswer, ReadsRemainingAndReset) {
  // With quota left the reset time is not needed; with none left its absence is an error.
  EXPECT_FALSE(parse_graphql_rate_limit(R"({"data":{"rateLimit":{"remaining":3}}})").value());
  EXPECT_EQ(error_of(parse_graphql_rate_limit(R"({"data":{}})")), "GitHub did not return its remaining quota");
  EXPECT_EQ(error_of(parse_graphql_rate_limit(R"({"data":{"rateLimit":{"remaining":0}}})")),
            "GitHub did not return its rate-limit reset");
  EXPECT_FALSE(parse_graphql_rate_limit("not json").ok());
}

TEST(GithubRepoText, AcceptsTrimmedPartsAndRefusesMalformedOnes) {
  auto repo = parse_github_repo(" o / r ");
  ASSERT_TRUE(repo);
  EXPECT_EQ(repo.value().owner, "o");
  EXPECT_EQ(repo.value().name, "r");
  for (const char* good : {"my-org/repo_name.js", "o/.github", "O.1/R-2"}) EXPECT_TRUE(parse_github_repo(good)) << good;
  // Beyond GitHub's characters: "@" would make gh read a file, "-" an option.
  for (const char* bad : {"or", "o/r/x", "/r", "o/ ", "o w/r", "o/r x", "@.env/x", "o/@.env", "-o/r", ".o/r", "o/-r",
                          "o/.", "o/..", "o/r;x", "o/r?x", "o$/r", "o/\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(error_of(parse_github_repo(bad)), "GitHub did not return a repository");
  }
}

TEST(GithubRemoteAddress, ScpAndWebFormsNormaliseAlike) {
  EXPECT_EQ(normalize_github_remote_url("git@github.com:owner/repo.git"), "github.com/owner/repo");
  EXPECT_EQ(normalize_github_remote_url(" https://github.com/owner/repo/ "), "github.com/owner/repo");
  // Here the host's capitals keep the scheme in place, while both .git endings go.
  EXPECT_EQ(normalize_github_remote_url("https://GitHub.com/owner/repo.git.git"), "https://GitHub.com/owner/repo");
}

}  // namespace
}  // namespace orvex::git
