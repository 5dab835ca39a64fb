// The tool's state, a folder's repositories, the star on the program's own
// repository and the pull request of the current branch.
#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "git/gh_runner.h"
#include "git/git_runner.h"
#include "git/github.h"
#include "harness/cli_runner.h"
#include "json/codec.h"
#include "platform/managed_child.h"
#include "records/gh_views.h"

namespace orvex::git {

namespace {

// One sign-in check; nothing when it could not run (then `installed` only).
std::optional<harness::CliOutput> run_auth_status(const std::string& program, bool active) {
  std::vector<std::string> args = {"auth", "status"};
  if (active) args.push_back("--active");
  args.push_back("--hostname");
  args.emplace_back(github_host());
  // The child gets the gh_environment() settings and its own argument list, because this check
  // needs the exit code and the error text, which github_cli_status reads to decide about a second
  // try.
  auto child = platform::spawn_managed_child(harness::one_shot_command({program, args}, gh_environment()));
  if (!child.ok()) return std::nullopt;
  // The time limit is read afresh on each call, so a changed limit applies from the next check on.
  auto run = harness::wait_child_output(std::move(child).value(),
                                        std::chrono::milliseconds(gh_timeouts().short_ms.load()));
  if (run.outcome != harness::ChildRun::Outcome::Finished) return std::nullopt;
  return std::move(run.output);
}

std::string own_repository_endpoint() { return "/user/starred/" + std::string(own_github_repository()); }

// The branch GitHub knows for a base the range context wrote as a
// remote-tracking name ("origin/main" gives "main"); other names unchanged.
std::string pull_request_base(const std::string& folder, std::string base) {
  // If the remotes cannot be listed, the base goes back as it came, and gh then judges the name.
  auto remotes = git_trimmed_output(folder, {"remote"});
  if (!remotes) return base;
  std::string_view lines = *remotes;
  while (!lines.empty()) {
    auto end = lines.find('\n');
    // On the last line `end` is npos, and substr(0, npos) takes the whole rest, so a list without
    // a closing newline still gives its last remote.
    std::string remote(trim_unicode_space(lines.substr(0, end)));
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    // The slash belongs to the comparison, so remote "origin" does not match base "origin2/main".
    // The size test skips a base such as "origin/", which would leave an empty branch name.
    if (remote.empty() || !base.starts_with(remote + "/") || base.size() == remote.size() + 1) continue;
    // The prefix alone proves nothing, since a local branch may itself be called "origin/main".
    // Only when refs/remotes/origin/main exists is the remote cut off. With --quiet git prints
    // nothing, so what counts is that git_output gave a result, not its text.
    if (git_output(folder, {"show-ref", "--verify", "--quiet", "refs/remotes/" + base})) return base.substr(remote.size() + 1);
  }
  return base;
}

constexpr std::string_view kNoOwnRepository = "This build names no GitHub repository to star.";

}  // namespace

records::GithubStatus github_cli_status() {
  records::GithubStatus status;
  auto program = find_gh();
  if (!program) return status;
  status.installed = true;
  auto run = run_auth_status(*program, true);
  // gh before 2.40 has no --active (it keeps one account per host).
  if (run && run->exit_code != 0 && utf8_lossy(run->stderr_bytes).find("unknown flag: --active") != std::string::npos)
    run = run_auth_status(*program, false);
  // A check that could not run leaves both flags false while `installed` stays true, so a caller
  // can tell a missing gh from one that is not signed in.
  status.connected = status.authenticated = run && run->exit_code == 0;
  return status;
}

// gh works out the repository from the folder it runs in. An answer whose trimmed name has no
// slash is refused with kNotARepository, so callers get "owner/name" or an error.
Result<std::string> github_repo_name(const std::string& folder) {
  auto answer = TRY(run_gh(folder, {"repo", "view", "--json", std::string(records::kGhRepoViewFields)}, false));
  auto view = TRY(json::from_json<records::GhRepoView>(answer));
  std::string name(trim_unicode_space(view.name_with_owner));
  if (name.find('/') == std::string::npos) return make_error(std::string(kNotARepository));
  return name;
}

// The folder's own repository comes first and, for a fork, its parent second: "me/tool" forked
// from "team/tool" gives both in that order. A parent that cannot be parsed fails the whole call
// instead of giving a shorter list.
Result<std::vector<std::string>> github_repositories(const std::string& folder) {
  auto answer = TRY(run_gh(folder, {"repo", "view", "--json", std::string(records::kGhRepositoriesFields)}, false));
  auto view = TRY(json::from_json<records::GhRepositoriesView>(answer));
  auto repo = TRY(parse_github_repo(view.name_with_owner));
  std::vector<std::string> list = {repo.text()};
  if (view.parent) {
    auto parent = TRY(parse_github_repo(view.parent->owner.login + "/" + view.parent->name));
    // GitHub names ignore case, so the comparison does too: "Team/Tool" beside "team/tool" adds no
    // second entry.
    if (ascii_lower(parent.text()) != ascii_lower(list.front())) list.push_back(parent.text());
  }
  return list;
}

// GitHub answers this endpoint with success when the star is set and with "not found" when it is
// not. A failed call is therefore not yet an error, and its text is handed on so that the two can
// be told apart.
records::GithubStarStatus github_star_status() {
  if (own_github_repository().empty()) return records::GithubStarStatus::unavailable;
  auto answer = run_gh(".", {"api", "--silent", own_repository_endpoint()}, true);
  return records::github_star_status(answer.ok(), answer.ok() ? std::string_view() : answer.error());
}

// Sends PUT to the same endpoint that github_star_status reads. Here a build without a repository
// name is an error with a text, not a status value.
Status github_star_own_repository() {
  if (own_github_repository().empty()) return make_error(std::string(kNoOwnRepository));
  auto answer = run_gh(".", {"api", "--silent", "--method", "PUT", own_repository_endpoint()}, true);
  if (!answer.ok()) return make_error(answer.error());
  return {};
}

Result<std::string> create_pull_request(const std::string& folder, std::string_view title, std::string_view body,
                                        std::string_view base, std::string_view head) {
  std::string clean_title(trim_unicode_space(title));
  if (clean_title.empty()) return make_error("Pull request title cannot be empty");
  // The body travels in a file, so its length and line breaks do not matter to the command line.
  // The local must live until run_gh returns, because gh opens the path itself.
  auto file = TRY(GhBodyFile::create("orvex-pr-", trim_unicode_space(body)));
  auto answer = TRY(run_gh(folder,
                           {"pr", "create", "--title", clean_title, "--body-file", file.path(), "--base",
                            pull_request_base(folder, std::string(trim_unicode_space(base))), "--head",
                            std::string(trim_unicode_space(head))},
                           false));
  // Success is judged by a web address in gh's output. Without one, the printed text becomes the
  // error, so the user sees what gh said.
  if (auto address = first_web_address_line(answer, false)) return *address;
  return make_error(std::move(answer));
}

// Each failure on the way gives nothing, the same as a branch without a pull request, so a caller
// cannot tell the two apart.
std::optional<records::PullRequestSummary> current_pull_request(const std::string& folder) {
  auto branch = git_trimmed_output(folder, {"symbolic-ref", "--short", "HEAD"});
  // On a detached HEAD symbolic-ref fails, and the short commit hash stands in for the branch
  // name.
  if (!branch || *branch == "HEAD") branch = git_trimmed_output(folder, {"rev-parse", "--short", "HEAD"});
  if (!branch) return std::nullopt;
  auto name = github_repo_name(folder);
  if (!name.ok()) return std::nullopt;
  auto repo = parse_github_repo(name.value());
  if (!repo.ok()) return std::nullopt;
  auto answer = run_gh(folder,
                       {"pr", "list", "--head", repo.value().owner + ":" + *branch, "--json",
                        std::string(records::kGhPrStatusFields), "--limit", "20", "--state", "all"},
                       false);
  if (!answer.ok()) return std::nullopt;
  auto rows = json::from_json<std::vector<records::GhPrStatusRow>>(answer.value());
  if (!rows.ok() || rows.value().empty()) return std::nullopt;
  const records::GhPrStatusRow* chosen = nullptr;
  std::vector<std::string> states;
  // The lower-cased states serve both the search for "open" and the summary, and share their
  // indexes with the rows.
  for (const auto& row : rows.value()) states.push_back(unicode_lower(row.state));
  for (std::size_t i = 0; i < states.size() && !chosen; ++i)
    if (states[i] == "open") chosen = &rows.value()[i];
  // An open request wins over a newer finished one: states merged, open, closed give index 1. With
  // closed, merged there is no open one, and index 0 takes the first row gh printed. The rows were
  // checked to be non-empty above, so index 0 exists.
  std::size_t index = chosen ? static_cast<std::size_t>(chosen - rows.value().data()) : 0;
  const auto& row = rows.value()[index];
  return records::PullRequestSummary{row.number, row.title, row.url, states[index]};
}

namespace {
using namespace commands;

ORVEX_COMMAND(git_github_status, blocking, params(), [] { return github_cli_status(); });

// The home folder shorthand is expanded here at the command edge; the functions above use the
// folder as they get it.
ORVEX_COMMAND(git_github_repo, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return github_repo_name(expand_home_path(cwd)); });

ORVEX_COMMAND(git_github_repositories, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return github_repositories(expand_home_path(cwd)); });

ORVEX_COMMAND(github_orvex_star_status, blocking, params(), [] { return github_star_status(); });

ORVEX_COMMAND(github_star_orvex, blocking, params(), [] { return github_star_own_repository(); });

// All five arguments are strings, so swapping two of them would still compile; keep this list and
// the lambda's parameters in the same order.
ORVEX_COMMAND(git_pr_create, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("title"), arg<std::string>("body"),
                     arg<std::string>("base"), arg<std::string>("head")),
              [](std::string cwd, std::string title, std::string body, std::string base, std::string head) {
                return create_pull_request(expand_home_path(cwd), title, body, base, head);
              });

ORVEX_COMMAND(git_pr_status, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return current_pull_request(expand_home_path(cwd)); });

}  // namespace

}  // namespace orvex::git
