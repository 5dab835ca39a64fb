// A repository's past for the history graph and pull-request drafts: recent
// commits with their refs, the files of one commit, one file before and
// after a commit, and what the branch adds over the default branch. All
// read-only; revisions from the page are checked commit ids.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_branches.h"
#include "git/git_file_diff.h"
#include "git/git_info.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "records/git_log.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDefaultHistory = 200;
constexpr std::uint32_t kMostHistory = 500;

// The full commit id of a 4 to 40 digit hexadecimal text.
Result<std::string> git_resolve_commit(const std::string& folder, std::string_view text) {
  // Trimming comes before the length check, so pasted space around an id does no harm: " 1a2b "
  // becomes "1a2b" and has its 4 digits.
  std::string_view id = trim_unicode_space(text);
  // With hexadecimal digits alone the text cannot begin with a dash or carry revision syntax such
  // as "..", so git takes it as one name and not as an option or a range.
  bool hex = id.size() >= 4 && id.size() <= 40 &&
             std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!hex) return make_error("Invalid commit");
  // The "^{commit}" suffix follows an annotated tag's id to its commit and makes rev-parse fail
  // for the id of a tree or blob, which then ends as "Unknown commit".
  auto full = git_trimmed_output(folder, {"rev-parse", "--verify", std::string(id) + "^{commit}"});
  if (!full) return make_error("Unknown commit");
  return *full;
}

// A failed run counts as no remotes, so the history is still read without their names.
std::vector<std::string> remote_names(const std::string& folder) {
  std::vector<std::string> names;
  const std::string listed = git_output_text(folder, {"remote"}).value_or("");
  for (auto line : split_lines(listed)) {
    line = trim_whitespace(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

// Failures come back as a history without commits, not as an error: outside a work tree, when the
// log fails (as it does before the first commit) or when its output does not parse. `head` may
// already be set in the last two cases.
records::GitHistory read_git_history(const std::string& folder, std::optional<std::uint32_t> limit) {
  records::GitHistory history;
  if (!is_work_tree(folder)) return history;
  // A missing limit gives 200, 0 is raised to 1 and 9000 is cut to 500.
  std::uint32_t count = std::clamp<std::uint32_t>(limit.value_or(kDefaultHistory), 1, kMostHistory);
  history.head = git_trimmed_output(folder, {"rev-parse", "HEAD"});
  auto remotes = remote_names(folder);
  std::vector<std::string> args = {
      "log",         "--topo-order",        "--decorate=short",
      "--max-count", std::to_string(count), "--format=" + std::string(records::kGitLogFormat),
      "HEAD"};
  // The log starts from the upstream and the default branch as well as HEAD, so commits not yet
  // merged here appear too. Each start is checked first, because one unknown revision makes the
  // whole log fail.
  if (has_upstream(folder)) args.emplace_back("@{upstream}");
  if (auto remote = git_default_remote(folder)) {
    if (auto branch = git_default_branch(folder, remote)) {
      std::string ref = *remote + "/" + *branch;
      // show-ref --verify wants the full ref name, while the log gets the short "origin/main". If
      // that is also the upstream nothing is doubled, as git log prints each commit once.
      if (git_ref_exists(folder, "refs/remotes/" + ref)) args.push_back(ref);
    }
  }
  auto output = git_output_text(folder, args);
  if (!output) return history;
  auto commits = records::parse_git_log(*output, remotes);
  if (!commits) return history;
  // Keeps a flag the parser has set and also marks the commit whose id equals HEAD's.
  for (auto& commit : *commits) commit.head = commit.head || (history.head && commit.sha == *history.head);
  history.commits = std::move(*commits);
  return history;
}

// Two runs over the same commit are joined by path: --numstat gives the line counts, --name-status
// the kind of change. If either run fails, the other still fills the list.
Result<std::vector<records::GitDiffFile>> read_commit_files(const std::string& folder, std::string_view given) {
  if (!is_work_tree(folder)) return make_error("Not a git repository");
  std::string sha = TRY(git_resolve_commit(folder, given));
  ChangeTable changes;
  StatusTable statuses;
  // -z leaves paths unquoted and ends them with NUL, --root lists the files of a first commit, and
  // --no-renames splits a rename into a deletion and an addition, so both outputs name the same
  // paths.
  const std::vector<std::string> base = {"diff-tree", "-z", "--no-commit-id", "-r", "--root", "--no-renames"};
  auto with = [&](const char* what) {
    auto args = base;
    args.emplace_back(what);
    args.push_back(sha);
    return args;
  };
  if (auto numstat = git_output_text(folder, with("--numstat"))) parse_numstat_z(*numstat, changes);
  if (auto names = git_output_text(folder, with("--name-status"))) parse_name_status_z(*names, statuses);
  // Adds paths that only the status run named, with default counts; entries that already have
  // counts stay untouched.
  for (const auto& [path, word] : statuses) changes.try_emplace(path);
  std::vector<records::GitDiffFile> files;
  for (const auto& [relative, change] : changes) {
    auto word = statuses.find(relative);
    files.push_back({path_to_slash_string((fs::path(folder) / relative).string()), relative,
                     word == statuses.end() ? "modified" : word->second, change.additions, change.deletions, false,
                     false});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
  return files;
}

Result<records::GitFileDiff> read_commit_file_diff(const std::string& folder, std::string_view given_sha,
                                                   std::string_view relative) {
  // The path is checked before any git run, as it is later joined into "<commit>:<path>" and to
  // the folder.
  std::string path = TRY(validate_repo_relative_path(folder, relative));
  if (!is_work_tree(folder)) return make_error("Not a git repository");
  std::string sha = TRY(git_resolve_commit(folder, given_sha));
  std::string original, current;
  // "^" is the first parent, so a merge is compared with the branch it was merged into. A first
  // commit has no parent, and `original` stays empty.
  if (auto parent = git_trimmed_output(folder, {"rev-parse", "--verify", sha + "^"}))
    original = git_output(folder, {"cat-file", "-p", *parent + ":" + path}).value_or("");
  current = git_output(folder, {"cat-file", "-p", sha + ":" + path}).value_or("");
  // The status comes from the two texts alone, and a file missing on one side reads as an empty
  // text: "" before and "x" after gives "added", the reverse "deleted", anything else "modified".
  std::string status = original.empty() && !current.empty()   ? "added"
                       : !original.empty() && current.empty() ? "deleted"
                                                              : "modified";
  return records::make_git_file_diff(path_to_slash_string((fs::path(folder) / path).string()), path, std::move(status),
                                     std::move(original), std::move(current));
}

Result<records::GitRangeContext> collect_pr_range_context(const std::string& folder) {
  records::GitRangeContext context;
  auto head = current_branch_name(folder);
  // On a detached HEAD the short commit id stands in for the branch name.
  if (!head) head = git_trimmed_output(folder, {"rev-parse", "--short", "HEAD"});
  if (!head) return make_error("Not on a branch");
  context.head = *head;
  auto remote = git_default_remote(folder);
  auto branch = git_default_branch(folder, remote);
  if (!branch) return make_error("Could not resolve the default branch");
  context.base = *branch;
  // The remote's copy of the default branch is preferred, giving "origin/main"; the plain "main"
  // stays when no such ref exists.
  if (remote && git_ref_exists(folder, "refs/remotes/" + *remote + "/" + *branch))
    context.base = *remote + "/" + *branch;
  context.commit_summary = git_output_text(folder, {"log", "--format=%s", context.base + "..HEAD"}).value_or("");
  // Two dots in the log list the commits HEAD has and the base lacks. Three dots in a diff start
  // at the merge base, so work added to the base since the branch left it does not show up as
  // removed. --no-ext-diff keeps a configured diff tool from replacing the patch text.
  context.diff_summary = git_output_text(folder, {"diff", "--stat", context.base + "...HEAD"}).value_or("");
  context.diff_patch = git_output_text(folder, {"diff", "--no-ext-diff", context.base + "...HEAD"}).value_or("");
  if (trim_whitespace(context.commit_summary).empty() && trim_whitespace(context.diff_patch).empty())
    return make_error("No commits to include in a pull request");
  return context;
}

using namespace commands;

// read_git_history returns a plain value, so this command answers with an empty history where the
// ones below answer with an error.
ORVEX_COMMAND(git_history, git_read, params(arg<std::string>("cwd"), arg<std::optional<std::uint32_t>>("limit")),
              [](std::string cwd, std::optional<std::uint32_t> limit) {
                return read_git_history(expand_home_path(cwd), limit);
              });

ORVEX_COMMAND(git_commit_files, git_read, params(arg<std::string>("cwd"), arg<std::string>("sha")),
              [](std::string cwd, std::string sha) { return read_commit_files(expand_home_path(cwd), sha); });

// Both `sha` and `relative` arrive as given; read_commit_file_diff does the checking.
ORVEX_COMMAND(git_commit_file_diff, git_read,
              params(arg<std::string>("cwd"), arg<std::string>("sha"), arg<std::string>("relative")),
              [](std::string cwd, std::string sha, std::string relative) {
                return read_commit_file_diff(expand_home_path(cwd), sha, relative);
              });

ORVEX_COMMAND(git_range_context, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return collect_pr_range_context(expand_home_path(cwd)); });

}  // namespace

}  // namespace orvex::git
