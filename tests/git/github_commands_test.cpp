#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "framework/state.h"
#include "git/gh_runner.h"
#include "git/github.h"
#include "support/command_invoke.h"
#include "support/git_daemon.h"
#include "support/git_repo.h"
#include "support/stand_in_gh.h"
#include "support/tool_search_path.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Gives the error text or a fixed marker, so a call that unexpectedly succeeds shows up as `<ok>`
// in the comparison and `error()` is not read on a success.
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("<ok>") : r.error();
}
std::string error_of(const Status& s) { return s ? std::string("<ok>") : s.error(); }

class GithubCommandsTest : public ::testing::Test {
 protected:
  // The pause outlives a fixture object, so one left by an earlier test could hold back calls
  // here. `git` is linked in because tools are looked up in this private folder.
  void SetUp() override {
    clear_gh_rate_limit_pause();
    fs::create_symlink("/usr/bin/git", tools.bin() / "git");
  }
  // The star test begins by expecting no own repository, so one left set would make its outcome
  // depend on the order of the tests.
  void TearDown() override {
    clear_gh_rate_limit_pause();
    set_own_github_repository("");
  }
  std::string folder() const { return sandbox.dir.path().string(); }
  fs::path temp_folder() const { return sandbox.dir / "tmp" / ("orvex-" + std::to_string(::getuid())); }
  // The stand-in prints `json` for every call.
  void answer(const std::string& json) const { gh.behave("cat <<'EOF'\n" + json + "\nEOF"); }

  // Declaration order matters: `tools` uses `env` and `sandbox`, and `gh` uses `tools` and
  // `sandbox`. Members are built top down and destroyed in reverse, so the later ones can rely on
  // the earlier.
  test::GitSandbox sandbox;
  test::EnvGuard env;
  test::ToolSearchPath tools{env, sandbox.dir};
  test::StandInGh gh{tools.bin(), sandbox.dir / "gh-log"};
};

TEST_F(GithubCommandsTest, StatusOfTheToolAndItsSignIn) {
  gh.behave("exit 0");
  auto status = github_cli_status();
  EXPECT_TRUE(status.connected && status.installed && status.authenticated);
  EXPECT_EQ(gh.calls().back(), (Args{"auth", "status", "--active", "--hostname", "github.com"}));

  // An older gh without --active is asked once more without it.
  gh.behave(R"(case "$3" in --active) echo 'unknown flag: --active' >&2; exit 1;; esac; exit 0)");
  status = github_cli_status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(gh.calls().back(), (Args{"auth", "status", "--hostname", "github.com"}));

  // The pause does not apply to the sign-in check.
  gh.behave("echo 'API rate limit exceeded' >&2; exit 1");
  EXPECT_FALSE(run_gh(folder(), {"x"}, false));
  gh.behave("exit 0");
  EXPECT_TRUE(github_cli_status().connected);

  // Debian's own gh, signed in nowhere.
  fs::remove(tools.bin() / "gh");
  fs::create_symlink("/usr/bin/gh", tools.bin() / "gh");
  fs::create_directories(sandbox.dir / "gh-config");
  // `gh` keeps its stored sign-in under this folder. Pointing it at an empty one keeps the account
  // of whoever runs the test out of the result.
  env.set("GH_CONFIG_DIR", (sandbox.dir / "gh-config").string());
  status = github_cli_status();
  EXPECT_FALSE(status.connected);
  EXPECT_TRUE(status.installed);
  EXPECT_FALSE(status.authenticated);

  fs::remove(tools.bin() / "gh");
  status = github_cli_status();
  EXPECT_FALSE(status.connected || status.installed || status.authenticated);
}

TEST_F(GithubCommandsTest, RepositoriesOfAForkAndItsParent) {
  struct Case {
    std::string answer;
    std::vector<std::string> list;
    std::string error;
  };
  // The parent follows the repository itself. It is left out when null or when it names the same
  // repository in other letter case, as `Me/Tool` and `me/tool` do. A malformed parent, here an
  // owner with a blank in it, fails the whole call rather than being skipped.
  const Case cases[] = {
      {R"({"nameWithOwner":"me/tool","parent":{"name":"tool","owner":{"login":"upstream"}}})",
       {"me/tool", "upstream/tool"}, ""},
      {R"({"nameWithOwner":"Me/Tool","parent":{"name":"tool","owner":{"login":"me"}}})", {"Me/Tool"}, ""},
      {R"({"nameWithOwner":"me/tool","parent":null})", {"me/tool"}, ""},
      {R"({"nameWithOwner":"me/tool","parent":{"name":"tool","owner":{"login":"up stream"}}})", {},
       "GitHub did not return a repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer(c.answer);
    auto list = github_repositories(folder());
    if (c.error.empty())
      EXPECT_EQ(list.value(), c.list);
    else
      EXPECT_EQ(error_of(list), c.error);
  }
  EXPECT_EQ(gh.calls().back(), (Args{"repo", "view", "--json", "nameWithOwner,parent"}));
  // The single-name reader trims the text and wants a slash, but does not insist on exactly two
  // parts: `a/b/c` passes and `abc` does not.
  answer(R"({"nameWithOwner":" a/b/c "})");
  EXPECT_EQ(github_repo_name(folder()).value(), "a/b/c");
  answer(R"({"nameWithOwner":"abc"})");
  EXPECT_EQ(error_of(github_repo_name(folder())), "GitHub did not return a repository");
}

TEST_F(GithubCommandsTest, StarOfTheProgramsOwnRepository) {
  gh.behave("exit 0");
  EXPECT_EQ(github_star_status(), records::GithubStarStatus::unavailable);
  EXPECT_EQ(error_of(github_star_own_repository()), "This build names no GitHub repository to star.");
  EXPECT_TRUE(gh.calls().empty());

  set_own_github_repository("acme/orvex");
  struct Case {
    std::string snippet;
    records::GithubStarStatus status;
  };
  // The 404 text is matched with its letter case. The lower-case variant counts as `unavailable`,
  // just as a network failure does, so an unclear failure is not reported as `notStarred`.
  const Case cases[] = {
      {"exit 0", records::GithubStarStatus::starred},
      {"echo 'gh: Not Found (HTTP 404)' >&2; exit 1", records::GithubStarStatus::notStarred},
      {"echo 'gh: not found (http 404)' >&2; exit 1", records::GithubStarStatus::unavailable},
      {"echo 'network down' >&2; exit 1", records::GithubStarStatus::unavailable},
  };
  for (const auto& c : cases) {
    gh.behave(c.snippet);
    EXPECT_EQ(github_star_status(), c.status) << c.snippet;
  }
  EXPECT_EQ(gh.calls().back(), (Args{"api", "--silent", "/user/starred/acme/orvex"}));
  gh.behave("exit 0");
  EXPECT_TRUE(github_star_own_repository());
  EXPECT_EQ(gh.calls().back(), (Args{"api", "--silent", "--method", "PUT", "/user/starred/acme/orvex"}));
}

TEST_F(GithubCommandsTest, PullRequestCreationSendsATrimmedPrivateBodyFile) {
  // A title of nothing but blanks is refused before a body file is written and before `gh` starts.
  EXPECT_EQ(error_of(create_pull_request(folder(), "  \n ", "body", "main", "f")), "Pull request title cannot be empty");
  EXPECT_TRUE(gh.calls().empty());
  EXPECT_FALSE(fs::exists(temp_folder()) && !fs::is_empty(temp_folder()));

  gh.behave(R"(cp "$6" "$log/body"; stat -c %a "$6" > "$log/mode"
printf 'Warning: 2 uncommitted changes\r\n  https://indented.example/pull/1\r\nhttps://github.com/o/r/pull/12\r\n')");
  // The result is the unindented address on the last line with its carriage return removed, not
  // the warning or the indented address before it.
  auto url = create_pull_request(folder(), " Title ", "\n\n  the body\n\n", " main ", " feature ");
  EXPECT_EQ(url.value(), "https://github.com/o/r/pull/12");
  auto call = gh.calls().back();
  ASSERT_EQ(call.size(), 10u);
  EXPECT_EQ(call[0] + " " + call[1] + " " + call[2] + " " + call[3], "pr create --title Title");
  EXPECT_EQ(call[4], "--body-file");
  EXPECT_TRUE(fs::path(call[5]).filename().string().starts_with("orvex-pr-"));
  EXPECT_EQ(fs::path(call[5]).parent_path(), temp_folder());
  EXPECT_EQ((Args{call[6], call[7], call[8], call[9]}), (Args{"--base", "main", "--head", "feature"}));
  EXPECT_EQ(test::read_file(gh.log_dir() / "body"), "the body");
  EXPECT_EQ(test::read_file(gh.log_dir() / "mode"), "600\n");
  EXPECT_FALSE(fs::exists(call[5]));

  // A remote-tracking base is passed as the branch GitHub knows.
  auto repo = sandbox.make_repo("work");
  auto bare = sandbox.dir / "bare.git";
  test::git_ok(sandbox.dir.path(), {"clone", "-q", "--bare", repo.string(), bare.string()});
  test::git_ok(repo, {"remote", "add", "origin", bare.string()});
  test::git_ok(repo, {"fetch", "-q", "origin"});
  gh.behave("echo https://github.com/o/r/pull/13");
  // The remote name is cut when the remote-tracking branch exists: the fetch above created
  // `origin/main`, so `main` is sent. `origin/gone` has no such ref and goes through unchanged.
  // Index 7 is the value after `--base`.
  for (auto [given, sent] : {std::pair<const char*, const char*>{"origin/main", "main"}, {"origin/gone", "origin/gone"}, {"main", "main"}}) {
    ASSERT_TRUE(create_pull_request(repo.string(), "t", "", given, "f"));
    EXPECT_EQ(gh.calls().back()[7], sent) << given;
  }

  // An exit code of 0 is not enough: output without an address becomes the error text. On a
  // failing exit the error output is used. The body file is removed on both paths.
  gh.behave("echo 'no address here'");
  EXPECT_EQ(error_of(create_pull_request(folder(), "t", "", "main", "f")), "no address here");
  gh.behave("echo 'pull request create failed' >&2; exit 1");
  EXPECT_EQ(error_of(create_pull_request(folder(), "t", "", "main", "f")), "pull request create failed");
  EXPECT_TRUE(fs::is_empty(temp_folder()));
}

TEST_F(GithubCommandsTest, PullRequestStatusOfTheCurrentBranch) {
  auto repo = sandbox.make_repo("work");
  test::git_ok(repo, {"checkout", "-q", "-b", "feature"});
  // Two questions reach `gh`: `repo` supplies the owner for the `owner:branch` filter, and `pr`
  // prints a file, so the list can change without rewriting the script.
  gh.behave(R"(case "$1" in
  repo) echo '{"nameWithOwner":"owner/work"}' ;;
  pr) cat "$log/list" ;;
esac)");
  test::write_file(gh.log_dir() / "list",
                   R"([{"number":3,"title":"old","url":"u3","state":"MERGED"},)"
                   R"({"number":4,"title":"new","url":"u4","state":"OPEN"}])");
  // An open pull request wins over a merged one listed earlier, so 4 is chosen rather than 3. Once
  // the open one is gone from the list, 3 is returned.
  auto pr = current_pull_request(repo.string());
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->number, 4);
  EXPECT_EQ(pr->state, "open");
  EXPECT_EQ(gh.calls().back(), (Args{"pr", "list", "--head", "owner:feature", "--json", "number,title,url,state",
                                     "--limit", "20", "--state", "all"}));

  test::write_file(gh.log_dir() / "list", R"([{"number":3,"title":"old","url":"u3","state":"MERGED"}])");
  pr = current_pull_request(repo.string());
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->number, 3);
  EXPECT_EQ(pr->state, "merged");

  test::write_file(gh.log_dir() / "list", "[]");
  EXPECT_FALSE(current_pull_request(repo.string()));

  // On a detached HEAD the short commit id takes the place of the branch name in the filter. Git
  // ends its output with a newline, which has to go before the comparison.
  auto short_id = test::git_ok(repo, {"rev-parse", "--short", "HEAD"});
  short_id.erase(short_id.find_last_not_of('\n') + 1);
  test::git_ok(repo, {"checkout", "-q", "--detach"});
  current_pull_request(repo.string());
  EXPECT_EQ(gh.calls().back()[3], "owner:" + short_id);

  // The count is taken first to show that this folder, which is no repository, is answered without
  // another `gh` call.
  auto calls = gh.calls().size();
  EXPECT_FALSE(current_pull_request((sandbox.dir / "tmp").string()));
  EXPECT_EQ(gh.calls().size(), calls);
}

TEST_F(GithubCommandsTest, WorkItemListsBuildTheirArgumentsInOrder) {
  answer(R"([{"number":7,"title":"T","url":"u","state":"CLOSED","stateReason":"COMPLETED",)"
         R"("labels":[{"name":"bug"}],"assignees":[{"login":"a b"}]}])");
  // Inputs are normalised on the way: blanks go, also around the slash in ` o / r `, and ` ALL `
  // becomes `all`. With no limit given, 40 is sent. The `true` adds `--assignee @me`, and the
  // search text adds `--search`.
  auto items = github_list_work_items(folder(), " o / r ", " issue ", true, " ALL ", "  is:open  ", std::nullopt);
  ASSERT_TRUE(items);
  ASSERT_EQ(items.value().size(), 1u);
  const auto& item = items.value()[0];
  EXPECT_EQ(item.kind, "issue");
  EXPECT_EQ(item.repo, "o/r");
  EXPECT_EQ(item.state, "closed");
  EXPECT_EQ(item.state_reason, "completed");
  EXPECT_EQ(item.labels[0].color, "");
  EXPECT_TRUE(item.assignees[0].avatar_url.ends_with("/a%20b?s=64"));
  EXPECT_EQ(gh.calls().back(),
            (Args{"issue", "list", "--state", "all", "--limit", "40", "--repo", "o/r", "--json",
                  "number,title,url,state,stateReason,createdAt,updatedAt,labels,assignees", "--assignee", "@me",
                  "--search", "is:open"}));
  answer("[]");
  // Limits are held to 1 through 100: 0 becomes 1, 500 becomes 100 and 17 stays. The state
  // `closed` is sent as `open`. Ten arguments mean that `false` and the blank search text added
  // nothing.
  for (auto [limit, text] : {std::pair<std::uint32_t, const char*>{0, "1"}, {500, "100"}, {17, "17"}}) {
    github_list_work_items(folder(), "o/r", "pr", false, "closed", " ", limit);
    auto call = gh.calls().back();
    EXPECT_EQ(call[3], "open");
    EXPECT_EQ(call[5], text);
    EXPECT_EQ(call.size(), 10u);
  }
  // Kinds are trimmed but compared with their letter case, so `PR` is unknown although ` issue `
  // passed above.
  EXPECT_EQ(error_of(github_list_work_items(folder(), "o/r", "PR", false, "", "", 1)), "Unknown GitHub task kind");
  answer(R"([{"number":1,"title":"T","state":"OPEN"}])");
  EXPECT_NE(error_of(github_list_work_items(folder(), "o/r", "pr", false, "", "", 1)).find("url"), std::string::npos);

  // gh 2.23 lacks stateReason: asked again without it, read empty.
  gh.behave(R"(case "$*" in *stateReason*) echo 'Unknown JSON field: "stateReason"' >&2; exit 1;; esac
echo '{"number":2,"title":"T","url":"u","state":"OPEN"}')");
  auto one = github_read_work_item(folder(), "o/r", "issue", 2);
  ASSERT_TRUE(one) << error_of(one);
  EXPECT_EQ(one.value().state_reason, "");
  EXPECT_EQ(error_of(github_read_work_item(folder(), "o/r", "issue", 0)), "GitHub task number must be positive");
}

TEST_F(GithubCommandsTest, CommentsAndPullRequestActions) {
  EXPECT_EQ(error_of(github_post_work_item_comment(folder(), "o/r", "pr", 1, " \n ", "")), "Comment cannot be empty");
  EXPECT_EQ(error_of(github_post_work_item_comment(folder(), "o/r", "pr", 1, "hi", "a+b")), "Invalid review thread");
  EXPECT_TRUE(gh.calls().empty());
  EXPECT_TRUE(!fs::exists(temp_folder()) || fs::is_empty(temp_folder()));

  // A blank thread id selects an ordinary comment, whose body file is `$7`. The address is found
  // although it is indented and followed by a blank.
  gh.behave(R"(cp "$7" "$log/body"; printf 'warning: slow\n  https://github.com/o/r/pull/1#c2 \n')");
  EXPECT_EQ(github_post_work_item_comment(folder(), "o/r", " pr ", 1, "\n hi \n", "  ").value(),
            "https://github.com/o/r/pull/1#c2");
  EXPECT_EQ(test::read_file(gh.log_dir() / "body"), "hi");
  EXPECT_EQ(gh.calls().back()[1], "comment");

  // With a thread id the reply goes through GraphQL, where `$8` is `body=@` plus a path; the
  // expansion strips that prefix so the file can be copied. The address is read from the nested
  // `url` field, and an answer without it, such as `{}`, is an error.
  gh.behave(R"(f="${8#body=@}"; cp "$f" "$log/body"
echo '{"data":{"addPullRequestReviewThreadReply":{"comment":{"url":"https://github.com/o/r/pull/1#r9"}}}}')");
  EXPECT_EQ(github_post_work_item_comment(folder(), "o/r", "pr", 1, "reply", "PRRT_a-b=").value(),
            "https://github.com/o/r/pull/1#r9");
  auto call = gh.calls().back();
  EXPECT_EQ(call[0] + call[1] + call[2], "apigraphql-f");
  EXPECT_NE(call[3].find("mutation InboxReviewReply"), std::string::npos);
  EXPECT_EQ(call[4] + " " + call[5], "-f threadId=PRRT_a-b=");
  EXPECT_EQ(test::read_file(gh.log_dir() / "body"), "reply");
  answer("{}");
  EXPECT_EQ(error_of(github_post_work_item_comment(folder(), "o/r", "pr", 1, "reply", "T1")),
            "GitHub did not return a comment URL");
  EXPECT_TRUE(fs::is_empty(temp_folder()));

  // The action prints nothing here; the returned item comes from a `view` made after it. That is
  // why the action is looked up as the last call but one.
  gh.behave(R"(case "$2" in view) echo '{"number":5,"title":"T","url":"u","state":"OPEN","isDraft":true}';; esac)");
  auto item = github_pull_request_action(folder(), "o/r", 5, " draft ");
  ASSERT_TRUE(item) << error_of(item);
  EXPECT_TRUE(item.value().draft);
  auto calls = gh.calls();
  EXPECT_EQ(calls[calls.size() - 2], (Args{"pr", "ready", "5", "--repo", "o/r", "--undo"}));
  EXPECT_EQ(error_of(github_pull_request_action(folder(), "o/r", 5, "Merge")), "Unknown GitHub pull request action");
  // Both the repository and the number are wrong, and the message shows that the number is checked
  // first.
  EXPECT_EQ(error_of(github_pull_request_action(folder(), "bad", 0, "merge")),
            "GitHub pull request number must be positive");
}

TEST_F(GithubCommandsTest, ThreadsAndDetailsCheckKindAndAnswer) {
  // Kind and number are both wrong here, and the kind is reported, so it is checked first.
  EXPECT_EQ(error_of(github_read_work_item_thread(folder(), "o/r", "PR", 0)), "Unknown GitHub task kind");
  EXPECT_EQ(error_of(github_read_work_item_thread(folder(), "o/r", " pr ", 0)), "Invalid GitHub item number");
  EXPECT_TRUE(gh.calls().empty());
  // The first message that is not blank is used, trimmed. It takes precedence over the null
  // repository, which by itself gives `GitHub item not found` further down.
  answer(R"({"data":{"repository":null},"errors":[{"message":"  "},{"message":" Could not resolve "}]})");
  EXPECT_EQ(error_of(github_read_work_item_thread(folder(), "o/r", " pr ", 3)), "Could not resolve");
  auto call = gh.calls().back();
  EXPECT_EQ(call.size(), 10u);
  EXPECT_TRUE(call[3].starts_with("query=\nquery InboxPullRequestThread("));
  EXPECT_EQ((Args{call[4], call[5], call[6], call[7], call[8], call[9]}),
            (Args{"-f", "owner=o", "-f", "name=r", "-F", "number=3"}));
  // A repository whose part would make gh read a file never reaches gh.
  const std::size_t calls_before = gh.calls().size();
  EXPECT_EQ(error_of(github_read_work_item_thread(folder(), "@.env/x", "issue", 3)),
            "GitHub did not return a repository");
  EXPECT_EQ(gh.calls().size(), calls_before);
  answer(R"({"data":{"repository":null}})");
  EXPECT_EQ(error_of(github_read_work_item_thread(folder(), "o/r", "issue", 3)), "GitHub item not found");

  answer(R"({"body":"b","author":null,"reviewDecision":null})");
  auto details = github_read_work_item_details(folder(), "o/r", "pr", 3);
  ASSERT_TRUE(details);
  EXPECT_EQ(details.value().author, "");
  EXPECT_EQ(details.value().review_decision, "");
  EXPECT_EQ(gh.calls().back().back(), "body,author,baseRefName,headRefName,reviewDecision");
}

TEST_F(GithubCommandsTest, ChecksAndJobDetails) {
  // The type name is recognised in lower case, and a blank `targetUrl` reads as no address. For
  // `build`, the unfinished status outweighs the conclusion `FAILURE`, so the check is pending.
  answer(R"({"headRefOid":" abc ","statusCheckRollup":[)"
         R"({"__typename":"statuscontext","context":"ci","state":"SUCCESS","targetUrl":"  "},)"
         R"({"name":"build","status":"IN_PROGRESS","conclusion":"FAILURE"}]})");
  auto checks = github_pr_checks(folder(), "o/r", 9);
  ASSERT_TRUE(checks) << error_of(checks);
  EXPECT_EQ(checks.value().head_oid, "abc");
  EXPECT_EQ(checks.value().checks[0].state, "pass");
  EXPECT_FALSE(checks.value().checks[0].url);
  EXPECT_EQ(checks.value().checks[1].state, "pending");
  EXPECT_EQ(gh.calls().back(), (Args{"pr", "view", "9", "--repo", "o/r", "--json", "headRefOid,statusCheckRollup"}));

  EXPECT_EQ(error_of(github_check_details_of_job(folder(), "o+x/r", "1")), "Invalid GitHub repository or job ID");
  EXPECT_EQ(error_of(github_check_details_of_job(folder(), "o/r", "0")), "Invalid GitHub repository or job ID");
  // `007` passes the format check and is sent as written, yet job 7 in the answer does not count
  // as the same job, so leading zeros matter.
  answer(R"({"id":7,"steps":[]})");
  EXPECT_EQ(error_of(github_check_details_of_job(folder(), "o/r", "007")), "GitHub returned a different job");
  EXPECT_EQ(gh.calls().back(), (Args{"api", "--hostname", "github.com", "repos/o/r/actions/jobs/007"}));

  // Builds one full page. The request asks for 100 per page, so exactly 100 entries are already
  // enough to bring up the notice.
  std::string annotations = "[";
  for (int i = 0; i < 100; ++i) annotations += std::string(i ? "," : "") + R"({"path":"a","start_line":1})";
  annotations += "]";
  test::write_file(gh.log_dir() / "annotations", annotations);
  gh.behave(R"(case "$4" in
  *annotations*) cat "$log/annotations" ;;
  *) echo '{"id":7,"check_run_url":"https://api.github.com/repos/o/r.x/check-runs/55","steps":[{"name":"s","status":"completed","conclusion":"success"}]}' ;;
esac)");
  auto details = github_check_details_of_job(folder(), "o/r.x", "7");
  ASSERT_TRUE(details) << error_of(details);
  EXPECT_EQ(details.value().annotations.size(), 100u);
  EXPECT_EQ(details.value().notice.value_or(""),
            "Showing the first 100 annotations. View the full log on GitHub for more.");
  EXPECT_EQ(gh.calls().back()[3], "repos/o/r.x/check-runs/55/annotations?per_page=100");
  // The same answers, but the repository is asked for in other letter case than `check_run_url`
  // has. The job is still returned; the annotations are given up and a notice says so.
  details = github_check_details_of_job(folder(), "O/R.X", "7");
  ASSERT_TRUE(details);
  EXPECT_EQ(details.value().notice.value_or(""), "Error annotations are unavailable. View the full log on GitHub.");
}

// A shallow clone of a served repository whose pull request's base lies
// more than one commit behind the head's history.
class GithubPrDiffTest : public GithubCommandsTest {
 protected:
  void SetUp() override {
    GithubCommandsTest::SetUp();
    auto seed = sandbox.make_repo("seed");
    for (int i = 0; i < 3; ++i) {
      test::write_file(seed / "a.txt", "line " + std::to_string(i) + "\nsame\n");
      sandbox.commit_all(seed, "base " + std::to_string(i));
    }
    // Taken before `main` moves on, so this is the commit where `feature` branches off, and no
    // branch of the served copy points at it.
    base = rev(seed, "HEAD");
    test::git_ok(seed, {"checkout", "-q", "-b", "feature"});
    // Sixty commits put the base at `head~60`: out of reach after deepening by 50, within reach
    // after a further 200.
    for (int i = 0; i < 60; ++i) {
      test::write_file(seed / "b.txt", "feature " + std::to_string(i) + "\n");
      sandbox.commit_all(seed, "feature " + std::to_string(i));
    }
    head = rev(seed, "HEAD");
    test::git_ok(seed, {"checkout", "-q", "main"});
    test::write_file(seed / "a.txt", "main moved\nsame\n");
    sandbox.commit_all(seed, "main moved");
    fs::create_directories(sandbox.dir / "served" / "o");
    test::git_ok(sandbox.dir.path(), {"clone", "-q", "--bare", seed.string(), (sandbox.dir / "served/o/r.git").string()});
    // Lets a client fetch a commit by its id, which the base needs because it is not a branch tip.
    test::git_ok(sandbox.dir / "served/o/r.git", {"config", "uploadpack.allowAnySHA1InWant", "true"});
    full = seed;
  }
  static std::string rev(const fs::path& repo, const std::string& what) {
    auto out = test::git_ok(repo, {"rev-parse", what});
    return out.substr(0, out.find('\n'));
  }
  void answer_view() const {
    answer(R"({"files":[{"path":"b.txt","additions":1},{"path":"a.txt","deletions":2}],"baseRefOid":")" + base +
           R"(","headRefOid":")" + head + R"("})");
  }
  std::string base, head;
  fs::path full;
};

TEST_F(GithubPrDiffTest, FullContextFetchesAndDeepensAShallowClone) {
  // Git ignores `--depth` when cloning from a plain local path, so the shallow clone needs a
  // server.
  test::GitDaemon daemon(sandbox.dir / "served");
  ASSERT_TRUE(daemon.running());
  auto work = sandbox.dir / "work";
  test::git_ok(sandbox.dir.path(), {"clone", "-q", "--depth", "1", daemon.url("o/r.git"), work.string()});
  // git as the runner starts it, recording each fetch.
  fs::remove(tools.bin() / "git");
  // The wrapper looks for ` fetch ` among the joined arguments, logs such a call and hands over to
  // the real `git` with `exec`, so output and exit status stay those of `git`.
  test::write_script(tools.bin() / "git", "case \"$*\" in *' fetch '*) printf '%s\\n' \"$*\" >> '" +
                                              (sandbox.dir / "fetches").string() + "';; esac\nexec /usr/bin/git \"$@\"");
  answer_view();
  auto diff = github_pr_diff(work.string(), "o/r", 4, true);
  ASSERT_TRUE(diff) << error_of(diff);
  // Base and head at depth 1 (the clone holds main's tip only), then the
  // history deepened by 50, which is not enough, and by 200.
  auto prefix = "--no-pager -C " + work.string() + " fetch --no-tags ";
  EXPECT_EQ(test::read_file(sandbox.dir / "fetches"),
            prefix + "--depth 1 -- origin " + base + "\n" + prefix + "--depth 1 -- origin " + head + "\n" + prefix +
                "--deepen 50 -- origin\n" + prefix +
                "--deepen 200 -- origin\n");
  // The expected patch is made in the seed repository, which has the whole history. Three dots
  // compare from the merge base, here `base` itself, and 999999 context lines take in these short
  // files whole.
  auto expected = test::git_ok(full, {"diff", "-U999999", "--src-prefix=a/", "--dst-prefix=b/", base + "..." + head});
  EXPECT_EQ(diff.value().patch, expected);
  EXPECT_FALSE(diff.value().truncated);
  EXPECT_EQ(diff.value().additions, 1);
  EXPECT_EQ(diff.value().deletions, 2);
  EXPECT_EQ(diff.value().files.size(), 2u);

  // Without any remote the base cannot be fetched.
  auto lonely = sandbox.make_repo("lonely");
  auto missing = github_pr_diff(lonely.string(), "o/r", 4, true);
  EXPECT_EQ(error_of(missing), "Missing git commit " + base + ". Fetch the pull request refs and try again.");

  // A base id that reads like a command option is reported as a missing commit.
  answer(R"({"files":[],"baseRefOid":"--upload-pack=x","headRefOid":")" + head + R"("})");
  EXPECT_EQ(error_of(github_pr_diff(work.string(), "o/r", 4, true)), "Pull request is missing base or head commit");
}

TEST_F(GithubPrDiffTest, PlainPatchUpToTheLimitAndTheCommandsDefault) {
  // The limit is inclusive: a patch of exactly `kPrPatchLimit` bytes comes back whole. One byte
  // more gives an empty patch with the flag set, not a cut-off piece.
  std::string patch(kPrPatchLimit, 'x');
  test::write_file(gh.log_dir() / "patch", patch);
  gh.behave(R"(case "$2" in
  diff) cat "$log/patch" ;;
  *) echo '{"files":[{"path":"a","additions":2,"deletions":1},{"path":"b","additions":3}]}' ;;
esac)");
  auto diff = github_pr_diff(folder(), "o/r", 4, false);
  ASSERT_TRUE(diff) << error_of(diff);
  EXPECT_EQ(diff.value().patch.size(), kPrPatchLimit);
  EXPECT_FALSE(diff.value().truncated);
  // The sum of 2 and 3 over the two files. `b` has no `deletions`, which counts as 0 and leaves a
  // total of 1.
  EXPECT_EQ(diff.value().additions, 5);
  EXPECT_EQ(diff.value().deletions, 1);
  test::write_file(gh.log_dir() / "patch", patch + "y");
  diff = github_pr_diff(folder(), "o/r", 4, false);
  EXPECT_EQ(diff.value().patch, "");
  EXPECT_TRUE(diff.value().truncated);

  // Through the command without fullContext: the full-context field list.
  framework::StateRegistry states;
  test::invoke_command(states, "git_github_pr_diff", R"({"cwd":")" + folder() + R"(","repo":"o/r","number":4})");
  auto calls = gh.calls();
  EXPECT_EQ(calls.back().back(), "files,additions,deletions,baseRefOid,headRefOid");
}

TEST_F(GithubPrDiffTest, AGhResolvedRemoteBeatsAnAddressMatch) {
  auto work = sandbox.make_repo("work");
  test::git_ok(work, {"remote", "add", "origin", "git@github.com:o/r.git"});
  test::git_ok(work, {"remote", "add", "upstream", "https://example.com/elsewhere.git"});
  // The remote is in ssh form and the answer in https form, yet both name `o/r`, so `origin`
  // matches. Marking `upstream` with `gh-resolved` then makes it win, although its address points
  // elsewhere.
  answer(R"({"url":"https://github.com/o/r"})");
  EXPECT_EQ(resolve_github_remote(work.string()).value_or(""), "origin");
  test::git_ok(work, {"config", "remote.upstream.gh-resolved", "base"});
  EXPECT_EQ(resolve_github_remote(work.string()).value_or(""), "upstream");
}

}  // namespace
}  // namespace orvex::git
