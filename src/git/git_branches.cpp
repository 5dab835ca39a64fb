/*
 * Carries out branch, push, pull, stash and clone actions by running git, and registers them as
 * commands at the end. Actions that take a branch name first check for a work tree, then let git
 * validate and normalise the name, and work on with the normalised form. Checkouts and branch
 * creation share one helper that shortens git's refusals over local changes. No repository state
 * is kept between calls; it is asked from git anew.
 */
#include "git/git_branches.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_info.h"
#include "git/git_runner.h"
#include "git/git_staging.h"
#include "platform/os_error.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLocalChanges = "Your local changes would be overwritten. Commit or stash them first.";

Error not_a_repository() { return make_error("Not a git repository"); }
Error invalid_branch(std::string_view name) {
  return make_error("'" + std::string(name) + "' is not a valid branch name");
}

// A checkout whose refusal over local changes is said in one sentence.
Status checkout_error_text(const std::string& folder, const std::vector<std::string>& args) {
  Status done = run_git(folder, args);
  if (done) return done;
  // The signs are matched against git's English wording in lower case. An error with none of them
  // is returned as git gave it.
  std::string lower = ascii_lower(done.error());
  for (const char* sign : {"would be overwritten", "commit your changes or stash", "please move or remove them before"})
    if (lower.find(sign) != std::string::npos) return make_error(std::string(kLocalChanges));
  return done;
}

// check-ref-format outside the gates; its exit code and normalised output.
Result<DirectGitOutcome> check_ref_format(const std::string& folder, std::vector<std::string> tail) {
  // A non-zero exit is an ordinary answer here and arrives in `code`; callers must test it as well
  // as the Result.
  DirectGitRun run;
  run.args = {"-C", folder, "check-ref-format"};
  run.args.insert(run.args.end(), tail.begin(), tail.end());
  run.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  return run_git_direct(run);
}

// "<remote>/<name>" when it names a well-formed remote-tracking ref.
Result<std::string> remote_branch(const std::string& folder, const std::string& remote, const std::string& name) {
  std::string joined = remote + "/" + name;
  // `remote` must not be empty, or front() is undefined; checkout_git_branch ensures that. The
  // dash is tested here because the ref checked below starts with "refs/remotes/", which would
  // hide it, while `joined` itself is later an argument of checkout.
  if (remote.front() == '-') return invalid_branch(joined);
  DirectGitOutcome ran = TRY(check_ref_format(folder, {"refs/remotes/" + joined}));
  if (ran.code != 0) return invalid_branch(joined);
  return joined;
}

// Orders the current branch first, then local before remote, then by name without regard to case,
// then by remote. Equal entries must give false, as sorting requires a strict order; local "Fix"
// and "fix" count as equal and keep git's order.
bool branch_before(const records::GitBranch& a, const records::GitBranch& b) {
  if (a.current != b.current) return a.current;
  bool a_local = !a.remote, b_local = !b.remote;
  if (a_local != b_local) return a_local;
  std::string an = ascii_lower(a.name), bn = ascii_lower(b.name);
  if (an != bn) return an < bn;
  if (a.remote && b.remote) return *a.remote < *b.remote;
  return false;
}

// The views point into `text`, so the caller must keep that string alive; the callers here hold it
// in a named variable for this reason.
std::vector<std::string_view> trimmed_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  for (auto line : split_lines(text)) {
    line = trim_whitespace(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

bool is_work_tree(const std::string& folder) {
  // git also succeeds with "false", for example in a bare repository, so the text is compared and
  // success alone isn't enough.
  return git_trimmed_output(folder, {"rev-parse", "--is-inside-work-tree"}) == std::optional<std::string>("true");
}

std::optional<std::string> current_branch_name(const std::string& folder) {
  // symbolic-ref reads the name HEAD points to, so it works on a branch without commits and fails
  // on a detached HEAD, which gives no value.
  auto branch = git_trimmed_output(folder, {"symbolic-ref", "--short", "HEAD"});
  if (branch == std::optional<std::string>("HEAD")) return std::nullopt;
  return branch;
}

bool has_upstream(const std::string& folder) {
  // git resolves this only when the current branch has an upstream; the name it prints isn't used.
  return git_trimmed_output(folder, {"rev-parse", "--abbrev-ref", "@{upstream}"}).has_value();
}

Result<std::string> validate_branch_name(const std::string& folder, std::string_view given) {
  std::string name(trim_unicode_space(given));
  if (name.empty()) return make_error("Branch name cannot be empty");
  // Refused before git sees the name, so it can't be read as an option.
  if (name.front() == '-') return invalid_branch(name);
  DirectGitOutcome ran = TRY(check_ref_format(folder, {"--branch", name}));
  // git may answer with another name than the one given: "@{-1}" becomes the branch checked out
  // before. Callers must therefore use the returned name, and the dash test is repeated on it.
  std::string normal(trim_whitespace(utf8_lossy(ran.out)));
  if (ran.code != 0 || normal.empty() || normal.front() == '-') return invalid_branch(name);
  return normal;
}

records::GitBranches read_git_branches(const std::string& folder) {
  records::GitBranches result;
  // Outside a work tree the answer is an empty list, not an error.
  if (!is_work_tree(folder)) return result;
  auto branch = current_branch_name(folder);
  auto short_id = git_trimmed_output(folder, {"rev-parse", "--short", "HEAD"});
  result.current = branch ? branch : short_id;
  // Detached needs a commit as well as a missing branch name. In a new repository the branch is
  // known and the short id is not, so it doesn't count as detached.
  result.detached = !branch && short_id;
  std::set<std::string> local;
  const std::string heads =
      git_output_text(folder, {"for-each-ref", "--format=%(refname:short)\t%(HEAD)", "refs/heads"}).value_or("");
  for (auto line : trimmed_lines(heads)) {
    auto tab = line.find('\t');
    // "main\t*" gives the name "main" and the mark "*". For other branches the mark is blank, so
    // trimming can take the tab away too; `tab` is then npos and substr returns the whole line.
    std::string name(line.substr(0, tab));
    if (name.empty()) continue;
    bool current = tab != std::string_view::npos && trim_whitespace(line.substr(tab + 1)) == "*";
    result.branches.push_back({name, current, std::nullopt});
    local.insert(name);
  }
  if (branch && !local.count(*branch)) {  // a branch without commits yet
    result.branches.push_back({*branch, true, std::nullopt});
    local.insert(*branch);
  }
  const std::string remotes =
      git_output_text(folder, {"for-each-ref", "--format=%(refname:short)", "refs/remotes"}).value_or("");
  for (auto line : trimmed_lines(remotes)) {
    auto slash = line.find('/');
    // git can shorten a remote's HEAD ref to the bare remote name, such as "origin"; without a
    // slash it is no branch and is skipped.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= line.size()) continue;
    std::string remote(line.substr(0, slash)), name(line.substr(slash + 1));
    // A remote branch is left out when a local one has the same name. The same name on two remotes
    // is listed twice, told apart by `remote`.
    if (name == "HEAD" || name.ends_with("/HEAD") || local.count(name)) continue;
    result.branches.push_back({name, false, remote});
  }
  std::stable_sort(result.branches.begin(), result.branches.end(), branch_before);
  return result;
}

Result<std::string> checkout_git_branch(const std::string& folder, std::string_view given,
                                        const std::optional<std::string>& remote) {
  if (!is_work_tree(folder)) return not_a_repository();
  std::string name = TRY(validate_branch_name(folder, given));
  std::string chosen_remote = remote ? std::string(trim_unicode_space(*remote)) : std::string();
  if (!chosen_remote.empty()) {
    std::string tracked = TRY(remote_branch(folder, chosen_remote, name));
    // Already being on the branch is a success. Without this test, --track would try to create a
    // branch that exists.
    if (current_branch_name(folder) == name) return name;
    // git derives the local name from the part after the remote: "origin/feature/x" creates
    // "feature/x". It refuses when that branch exists, and read_git_branches doesn't list remote
    // branches with a local namesake.
    TRY_STATUS(checkout_error_text(folder, {"checkout", "--track", tracked, "--"}));
    return name;
  }
  if (current_branch_name(folder) == name) return name;
  // The full ref name is asked for, so a tag with the same name doesn't count as a branch.
  if (git_ref_exists(folder, "refs/heads/" + name)) {
    TRY_STATUS(checkout_error_text(folder, {"checkout", name, "--"}));
    return name;
  }
  // Without a chosen remote only the default one is searched; a branch that exists solely on
  // another remote ends in "not found".
  if (auto default_remote = git_default_remote(folder)) {
    if (git_ref_exists(folder, "refs/remotes/" + *default_remote + "/" + name)) {
      TRY_STATUS(checkout_error_text(folder, {"checkout", "--track", *default_remote + "/" + name, "--"}));
      return name;
    }
  }
  return make_error("Branch " + name + " not found");
}

Result<std::string> create_and_checkout_branch(const std::string& folder, std::string_view given) {
  if (!is_work_tree(folder)) return not_a_repository();
  std::string name = TRY(validate_branch_name(folder, given));
  // The second test covers a current branch without commits, which has no ref under refs/heads
  // yet.
  if (git_ref_exists(folder, "refs/heads/" + name) || current_branch_name(folder) == name)
    return make_error("Branch " + name + " already exists");
  TRY_STATUS(checkout_error_text(folder, {"checkout", "-b", name, "--"}));
  return name;
}

Status git_push_current_branch(const std::string& folder) {
  if (has_upstream(folder)) return run_git(folder, {"push"});
  auto remote = git_default_remote(folder);
  if (!remote) return make_error("No git remote to push to");
  // -u records the upstream, so the next push takes the plain form above. HEAD pushes the current
  // branch under its own name.
  return run_git(folder, {"push", "-u", *remote, "HEAD"});
}

Status sync_with_upstream(const std::string& folder) {
  // Without an upstream there is nothing to pull, so the push alone completes the sync and sets
  // the upstream.
  if (!has_upstream(folder)) return git_push_current_branch(folder);
  // --ff fast-forwards where possible and otherwise merges; --no-edit keeps git from opening an
  // editor for the merge message. Such a merge commit may have to be signed, hence the signing
  // text for errors. The push runs only after a successful pull.
  Status pulled = run_git(folder, {"pull", "--no-edit", "--ff"});
  if (!pulled) return make_error(commit_signing_error_text(pulled.error()));
  return run_git(folder, {"push"});
}

Status stash_working_tree(const std::string& folder, const std::optional<std::string>& message) {
  if (!is_work_tree(folder)) return not_a_repository();
  std::string text = message ? std::string(trim_unicode_space(*message)) : std::string();
  // A missing or blank message leaves the wording to git. Untracked files are stashed too, so new
  // files also leave the folder.
  if (text.empty()) return run_git(folder, {"stash", "push", "--include-untracked"});
  return run_git(folder, {"stash", "push", "--include-untracked", "-m", text});
}

namespace {

// "user@host:path" with a plain user and host name, neither of which could be
// read as an option by git or ssh.
bool is_scp_style_address(std::string_view url) {
  // The first character must be a letter or digit, which rules out a leading dash; the others may
  // also come from `extra`.
  auto plain = [](std::string_view part, std::string_view extra) {
    if (part.empty() || !std::isalnum(static_cast<unsigned char>(part.front()))) return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string_view::npos) return false;
    return true;
  };
  auto at = url.find('@');
  if (at == std::string_view::npos) return false;
  auto colon = url.find(':', at);
  if (colon == std::string_view::npos || colon + 1 >= url.size()) return false;
  return plain(url.substr(0, at), "._-") && plain(url.substr(at + 1, colon - at - 1), ".-");
}

}  // namespace

Result<std::string> clone_repository(std::string_view given_url, const std::string& parent) {
  std::string url(trim_unicode_space(given_url));
  bool known = is_scp_style_address(url);
  for (const char* scheme : {"https://", "http://", "git@", "ssh://", "git://"})
    known = known || url.starts_with(scheme);
  if (!known) return make_error("Enter an https, ssh, or git URL");
  auto name = repository_name_from_url(url);
  if (!name) return make_error("Could not infer repository name from URL");
  std::string dest = (fs::path(expand_home_path(parent)) / *name).string();
  struct stat st {};
  // lstat also sees a symbolic link whose target is missing. The removal after a time-out relies
  // on this check: whatever is at `dest` by then appeared after it.
  if (::lstat(dest.c_str(), &st) == 0) return make_error(dest + " already exists");
  if (!is_valid_utf8(dest)) return make_error("Invalid destination path");

  DirectGitRun clone;
  // git's ext transport runs a command named in the address; this setting overrides what the
  // configuration files allow.
  clone.args = {"-c", "protocol.ext.allow=never", "clone", "--", url, dest};
  clone.timeout = std::chrono::milliseconds(git_timeouts().clone_ms.load());
  auto ran = run_git_direct(clone);
  if (!ran) {
    // The error text is compared with the system's own for ENOENT, the sign that the program could
    // not be found.
    if (ran.error() == platform::os_error_text(ENOENT)) return make_error("git is not installed");
    return make_error("git clone failed: " + ran.error());
  }
  if (ran->timed_out) {
    std::error_code ec;
    // The error-code form doesn't throw, so the time-out is reported even if the removal fails.
    fs::remove_all(dest, ec);  // it did not exist before this call
    return make_error(git_timed_out_text(clone.args, clone.timeout));
  }
  if (ran->code != 0) {
    std::string err = utf8_lossy(ran->err);
    auto lines = trimmed_lines(err);
    if (lines.empty()) return make_error("git clone failed");
    // git prints progress first and the reason last: after "Cloning into 'x'..." and "fatal:
    // repository not found", only the second line is returned.
    return make_error(std::string(lines.back()));
  }
  return dest;
}

namespace {
using namespace commands;

ORVEX_COMMAND(git_branches, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return read_git_branches(expand_home_path(cwd)); });

ORVEX_COMMAND(git_checkout, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("name"), arg<std::optional<std::string>>("remote")),
              [](std::string cwd, std::string name, std::optional<std::string> remote) {
                return checkout_git_branch(expand_home_path(cwd), name, remote);
              });

ORVEX_COMMAND(git_create_branch, blocking, params(arg<std::string>("cwd"), arg<std::string>("name")),
              [](std::string cwd, std::string name) {
                return create_and_checkout_branch(expand_home_path(cwd), name);
              });

ORVEX_COMMAND(git_push, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return git_push_current_branch(expand_home_path(cwd)); });

ORVEX_COMMAND(git_pull, blocking, params(arg<std::string>("cwd")), [](std::string cwd) {
  // Unlike git_sync, this makes no merge commit: if both sides have new commits, the pull fails
  // and the branch stays where it was.
  return run_git(expand_home_path(cwd), {"pull", "--ff-only"});
});

ORVEX_COMMAND(git_sync, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return sync_with_upstream(expand_home_path(cwd)); });

ORVEX_COMMAND(git_stash, blocking, params(arg<std::string>("cwd"), arg<std::optional<std::string>>("message")),
              [](std::string cwd, std::optional<std::string> message) {
                return stash_working_tree(expand_home_path(cwd), message);
              });

ORVEX_COMMAND(clone_repo, blocking, params(arg<std::string>("url"), arg<std::string>("parent")),
              [](std::string url, std::string parent) { return clone_repository(url, parent); });
}  // namespace

}  // namespace orvex::git
