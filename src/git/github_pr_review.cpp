// A pull request's checks, an Actions job's details and the pull request's
// diff: gh's patch, or a full-context patch that the local git makes from the
// base and head commits, fetched (and the history deepened) as needed.
#include <algorithm>
#include <limits>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/gh_runner.h"
#include "git/git_info.h"
#include "git/git_runner.h"
#include "git/github.h"
#include "json/codec.h"
#include "json/value.h"
#include "records/gh_views.h"

namespace orvex::git {

namespace {

// The id becomes part of an API path, so nothing but decimal digits passes, and the value must fit
// in 64 bits and not be zero.
bool valid_job_id(std::string_view id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::uint64_t value = 0;
  for (char c : id) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. 18446744073709551615 passes, because its last step
    // compares 1844674407370955161 with (max - 5) / 10, which is equal. Ending in 6 instead, the
    // bound drops to 1844674407370955160 and the id is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return value != 0;
}

// A remote name git could take for an option counts as none.
std::optional<std::string> usable_remote(std::optional<std::string> name) {
  // With no usable name, ensure_commit_fetched skips its fetch and ensure_merge_base fails without
  // trying one.
  if (name && (name->empty() || name->front() == '-')) return std::nullopt;
  return name;
}

// The ^{commit} suffix makes git resolve the object to a commit, so an id that names a blob or
// tree does not pass.
bool has_commit(const std::string& folder, const std::string& commit) {
  return git_output(folder, {"cat-file", "-e", commit + "^{commit}"}).has_value();
}

Status ensure_commit_fetched(const std::string& folder, const std::string& commit) {
  if (has_commit(folder, commit)) return {};
  // The fetch's own result is ignored; the second has_commit decides. Depth 1 brings the commit
  // without its history, which is why ensure_merge_base may have to deepen afterwards.
  if (auto remote = usable_remote(resolve_github_remote(folder)))
    git_output(folder, {"fetch", "--no-tags", "--depth", "1", "--", *remote, commit});
  if (has_commit(folder, commit)) return {};
  return make_error("Missing git commit " + commit + ". Fetch the pull request refs and try again.");
}

bool has_merge_base(const std::string& folder, const std::string& base, const std::string& head) {
  return git_output(folder, {"merge-base", base, head}).has_value();
}

Status ensure_merge_base(const std::string& folder, const std::string& base, const std::string& head) {
  if (has_merge_base(folder, base, head)) return {};
  auto fail = [&] {
    return make_error("Cannot find a merge base for " + base + " and " + head + ". Fetch more history and try again.");
  };
  auto remote = usable_remote(resolve_github_remote(folder));
  if (!remote) return fail();
  // Deepening counts from the current shallow boundary, so the rounds add up: 50, then 250, then
  // 1050 commits further back. Checking after each round stops the fetching as soon as the two
  // histories meet.
  for (int depth : {50, 200, 800}) {
    git_output(folder, {"fetch", "--no-tags", "--deepen", std::to_string(depth), "--", *remote});
    if (has_merge_base(folder, base, head)) return {};
  }
  return fail();
}

}  // namespace

Result<records::GithubPrChecks> github_pr_checks(const std::string& folder, std::string_view repo, std::int64_t number) {
  // A bad number or repository name is refused before gh runs.
  if (number < 1) return make_error("GitHub pull request number must be positive");
  auto r = TRY(parse_github_repo(repo));
  auto answer = TRY(run_gh(folder,
                           {"pr", "view", std::to_string(number), "--repo", r.text(), "--json",
                            std::string(records::kGhPrChecksFields)},
                           false));
  return records::read_pr_checks(answer);
}

Result<records::GithubCheckDetails> github_check_details_of_job(const std::string& folder, std::string_view repo,
                                                                std::string_view job_id) {
  auto parsed = parse_github_repo(repo);
  // The parse result is tested here because value() is read just below; both kinds of bad input
  // share one message.
  if (!parsed || !valid_job_id(job_id)) return make_error("Invalid GitHub repository or job ID");
  const GithubRepo& r = parsed.value();
  std::string base = "repos/" + r.owner + "/" + r.name;
  auto answer = TRY(gh_api_github(folder, base + "/actions/jobs/" + std::string(job_id)));
  auto job = TRY(records::read_actions_job(answer, job_id));
  // Three outcomes are kept apart: empty when the job has no check run id, an error when the call
  // failed, or the printed annotations. TRY is not used on that call, so a failure there does not
  // lose the job's details.
  std::optional<Result<std::string>> annotations;
  if (auto run = records::check_run_id(job, github_api_base_url(), r.owner, r.name))
    annotations = gh_api_github(folder, base + "/check-runs/" + *run + "/annotations?per_page=100");
  return records::github_check_details(job, annotations);
}

std::string normalize_github_remote_url(std::string_view address) {
  std::string_view text = trim_unicode_space(address);
  while (text.ends_with('/')) text.remove_suffix(1);
  while (text.ends_with(".git")) text.remove_suffix(4);
  std::string host(github_host());
  // The colon covers the scp-like form and the slash covers URLs. An address without the host
  // falls through and is returned with just its ending trimmed.
  for (char sep : {':', '/'}) {
    auto at = text.find(host + sep);
    if (at == std::string_view::npos) continue;
    std::string_view rest = text.substr(at + host.size() + 1);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return host + "/" + std::string(rest);
  }
  return std::string(text);
}

// Tries three sources in turn: the remote marked in git's config as gh-resolved, the remote whose
// address matches the repository gh reports, and finally the default remote. A failure in one
// leads on to the next.
std::optional<std::string> resolve_github_remote(const std::string& folder) {
  if (auto marked = git_trimmed_output(folder, {"config", "--get-regexp", "remote\\..*\\.gh-resolved"})) {
    std::string_view lines = *marked;
    while (!lines.empty()) {
      auto end = lines.find('\n');
      std::string_view line = lines.substr(0, end);
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
      std::string_view word = trim_unicode_space(line);
      // A config line is the key followed by its value, such as "remote.origin.gh-resolved base";
      // the key alone is needed.
      word = word.substr(0, word.find_first_of(" \t"));
      constexpr std::string_view head = "remote.", tail = ".gh-resolved";
      // The length test matters because the two ends can share a dot: "remote.gh-resolved" passes
      // both earlier tests with 18 characters where 19 are needed, and the length computed for the
      // name below would wrap around.
      if (!word.starts_with(head) || !word.ends_with(tail) || word.size() < head.size() + tail.size()) break;
      if (word.size() == head.size() + tail.size()) continue;
      // Cutting from both ends keeps dots inside a name: "remote.my.fork.gh-resolved" gives
      // "my.fork".
      return std::string(word.substr(head.size(), word.size() - head.size() - tail.size()));
    }
  }
  if (auto view = run_gh(folder, {"repo", "view", "--json", "url"}, false); view.ok()) {
    auto value = json::from_json<json::Value>(view.value());
    const json::Value* url = value.ok() && value.value().is_object() ? value.value().as_object().find("url") : nullptr;
    if (url && url->is_string() && !trim_unicode_space(url->as_string()).empty()) {
      std::string wanted = normalize_github_remote_url(url->as_string());
      if (auto remotes = git_trimmed_output(folder, {"remote", "-v"})) {
        std::string_view lines = *remotes;
        while (!lines.empty()) {
          auto end = lines.find('\n');
          std::string line(lines.substr(0, end));
          lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
          auto tab = line.find_first_of(" \t");
          if (tab == std::string::npos) break;
          std::string name = line.substr(0, tab);
          std::string_view rest = trim_unicode_space(std::string_view(line).substr(tab));
          // Lines look like "origin\tADDRESS (fetch)", so the address ends at the first blank and
          // the closing word is dropped.
          std::string_view address = rest.substr(0, rest.find_first_of(" \t"));
          if (address.empty()) break;
          // Both sides are normalized, so an SSH remote matches the web address gh gave. The first
          // match in git's order wins.
          if (normalize_github_remote_url(address) == wanted) return name;
        }
      }
    }
  }
  return git_default_remote(folder);
}

Result<records::WorkItemDiff> github_pr_diff(const std::string& folder, std::string_view repo, std::int64_t number,
                                             bool full_context) {
  if (number < 1) return make_error("Invalid pull request number");
  auto r = TRY(parse_github_repo(repo));
  std::string n = std::to_string(number);
  auto fields = full_context ? records::kGhPrDiffFullFields : records::kGhPrDiffFields;
  auto answer = run_gh(folder, {"pr", "view", n, "--repo", r.text(), "--json", std::string(fields)}, false);
  // gh before 2.31 has no baseRefOid: the full-context form passes gh's patch on.
  if (full_context && !answer.ok() && answer.error().find("Unknown JSON field: \"baseRefOid\"") != std::string::npos) {
    // Clearing the flag also steers the code below to gh's own patch, so the commit ids, absent
    // from this second answer, are not read.
    full_context = false;
    answer = run_gh(folder,
                    {"pr", "view", n, "--repo", r.text(), "--json", std::string(records::kGhPrDiffFields)}, false);
  }
  if (!answer.ok()) return make_error(answer.error());
  auto view = TRY(json::from_json<records::GhPrDiffRow>(answer.value()));
  records::WorkItemDiff diff;
  if (full_context) {
    // The same answer is parsed a second time for the two commit ids, which were requested in the
    // full-context form alone.
    auto refs = TRY(json::from_json<records::GhPrDiffRefsRow>(answer.value()));
    std::string base(trim_unicode_space(refs.base_ref_oid));
    std::string head(trim_unicode_space(refs.head_ref_oid));
    if (!is_commit_id(base) || !is_commit_id(head)) return make_error("Pull request is missing base or head commit");
    // Both commits must be present before a merge base can be looked for, so these three steps
    // keep their order.
    TRY_STATUS(ensure_commit_fetched(folder, base));
    TRY_STATUS(ensure_commit_fetched(folder, head));
    TRY_STATUS(ensure_merge_base(folder, base, head));
    // The three-dot range compares head with the merge base, leaving out what the base branch
    // gained since. The fixed prefixes override the user's diff settings, and the huge context
    // value makes hunks span whole files.
    auto patch = git_output_limited(folder,
                                    {"diff", "--no-color", "--no-ext-diff", "--src-prefix=a/", "--dst-prefix=b/",
                                     "-U999999", base + "..." + head},
                                    kPrPatchLimit);
    if (!patch) return make_error("git diff failed for " + base + "..." + head);
    // A cut-off patch is dropped whole rather than shown in part; the file list and counts below
    // are still filled in.
    if (patch->truncated)
      diff.truncated = true;
    else
      diff.patch = utf8_lossy(patch->bytes);
  } else {
    diff.patch = TRY(run_gh(folder, {"pr", "diff", n, "--repo", r.text()}, true));
  }
  // The patch from gh was fetched without a size limit, so it is measured here. Exactly
  // kPrPatchLimit bytes is still kept.
  if (diff.patch.size() > kPrPatchLimit) {
    diff.patch.clear();
    diff.truncated = true;
  }
  diff.additions = view.additions;
  diff.deletions = view.deletions;
  for (const auto& f : view.files) {
    diff.files.push_back({f.path, f.additions, f.deletions});
    // When both totals are zero they are summed from the files: 3/1 and 2/0 give 5/1. The test
    // reads view rather than diff, so it stays true while diff's totals grow.
    if (view.additions == 0 && view.deletions == 0) {
      diff.additions += f.additions;
      diff.deletions += f.deletions;
    }
  }
  return diff;
}

namespace {
using namespace commands;

ORVEX_COMMAND(git_github_pr_checks, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::int64_t>("number")),
              [](std::string cwd, std::string repo, std::int64_t number) {
                return github_pr_checks(expand_home_path(cwd), repo, number);
              });

ORVEX_COMMAND(git_github_check_details, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("jobId")),
              [](std::string cwd, std::string repo, std::string job) {
                return github_check_details_of_job(expand_home_path(cwd), repo, job);
              });

// An absent fullContext means true, so callers get the full-context patch unless they decline it.
ORVEX_COMMAND(git_github_pr_diff, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::int64_t>("number"),
                     arg<std::optional<bool>>("fullContext")),
              [](std::string cwd, std::string repo, std::int64_t number, std::optional<bool> full) {
                return github_pr_diff(expand_home_path(cwd), repo, number, full.value_or(true));
              });

}  // namespace

}  // namespace orvex::git
