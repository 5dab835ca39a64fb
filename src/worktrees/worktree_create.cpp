/*
 * Adds git worktrees for new or existing branches and renames the branches of automatically
 * created ones. Both operations check the branch name, read the worktree list, run git, and then
 * read the list again, so the record they return describes what git has registered and not what
 * was asked for.
 */
#include "worktrees/worktree_create.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_runner.h"
#include "platform/os_error.h"
#include "worktrees/path_rules.h"
#include "worktrees/worktree_list.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;

// Compares resolved paths, so a path that goes through a link still finds its record. The pointer
// refers into the given vector and is valid only as long as that is alive and unchanged.
const WorktreeRecord* find_listed(const std::vector<WorktreeRecord>& worktrees, const std::string& path) {
  for (const WorktreeRecord& record : worktrees)
    if (same_path(record.path, path)) return &record;
  return nullptr;
}

}  // namespace

bool is_automatic_worktree_branch(const std::string& branch) {
  return branch.rfind("ox/", 0) == 0 || branch.rfind("orvex/", 0) == 0;
}

Result<std::string> checked_branch_name(const std::string& repository, const std::string& branch) {
  std::string name(trim_unicode_space(branch));
  // A leading "-" would be read by git as an option, and the check below expands forms such as
  // "@{-1}" to an earlier branch, so it would accept a text that is not itself a branch name.
  if (name.empty() || name.front() == '@' || name.front() == '-') return make_error("Enter a valid branch name");
  TRY(run_worktree_git(repository, {"check-ref-format", "--branch", name}));
  return name;
}

Result<WorktreeRecord> create_worktree(const std::string& repository, const std::string& branch,
                                       const std::string& base, bool existing) {
  std::string name = TRY(checked_branch_name(repository, branch));
  auto worktrees = TRY(list_git_worktrees(repository));
  for (const WorktreeRecord& record : worktrees)
    if (record.branch == name) return make_error("This branch already has a working copy. Select it from the picker.");
  // The first record is used below to derive the root folder, so an empty list has to stop here.
  if (worktrees.empty()) return make_error("No working copies found");

  fs::path root = default_worktree_root(worktrees.front().path);
  std::string folder = path_to_slash_string((root / worktree_folder_name(name)).string());
  std::error_code ec;
  // Also catches two branch names that map to the same folder, such as "fix/a" after "fix-a".
  if (fs::exists(folder, ec)) return make_error(folder + " already exists. Choose another branch name.");

  // The full ref name makes sure the branch is meant even when a tag has the same name. The base
  // is ignored for an existing branch.
  std::string start = existing ? "refs/heads/" + name : std::string(trim_unicode_space(base));
  // The suffix follows an annotated tag to its commit and fails for anything that does not lead to
  // one; the option terminator keeps a base beginning with "-" from being taken as a flag.
  std::string commit = TRY(run_worktree_git(repository, {"rev-parse", "--verify", "--end-of-options", start + "^{commit}"}));
  // The call also returns false when the folder already exists, so only a set error code means
  // failure.
  if (!fs::create_directories(root, ec) && ec) return make_error(platform::os_error_text(ec.value()));

  // An existing branch is passed by name so that the worktree is attached to it. A new one starts
  // at the hash resolved above, so a base that moves in the meantime has no effect, and it gets no
  // upstream even if the base was a remote branch.
  std::vector<std::string> add = existing ? std::vector<std::string>{"worktree", "add", "--", folder, name}
                                          : std::vector<std::string>{"worktree", "add", "--no-track", "-b", name,
                                                                     "--", folder, std::string(trim_whitespace(commit))};
  TRY_STATUS(git::run_git(repository, add));

  auto after = TRY(list_git_worktrees(repository));
  const WorktreeRecord* created = find_listed(after, folder);
  if (!created) return make_error(kWorktreeMissingAfterCreate);
  return *created;
}

Result<WorktreeRecord> rename_worktree_branch(const std::string& repository, const std::string& worktree_path,
                                              const std::string& branch) {
  std::string name = TRY(checked_branch_name(repository, branch));
  auto worktrees = TRY(list_git_worktrees(repository));
  const WorktreeRecord* record = find_listed(worktrees, worktree_path);
  if (!record) return make_error("This path is not a registered worktree of this repository");
  if (record->is_main) return make_error("The main working copy cannot be renamed here");
  if (!record->branch) return make_error("The worktree is detached");
  // Limits renaming to the automatic prefixes, so "ox/task" may become "login-page", but after
  // that the branch no longer qualifies for another rename.
  if (!is_automatic_worktree_branch(*record->branch))
    return make_error("Only automatically created worktree branches can be renamed");
  if (*record->branch == name) return *record;

  // Run inside the worktree with a single name, which makes git rename the branch checked out
  // there. The lowercase flag refuses a name that is already taken.
  TRY(run_worktree_git(record->path, {"branch", "-m", name}));
  auto after = TRY(list_git_worktrees(repository));
  // Found again by path, since the branch name has just changed while the folder stays where it
  // was.
  const WorktreeRecord* renamed = find_listed(after, worktree_path);
  if (!renamed) return make_error(kWorktreeMissingAfterRename);
  return *renamed;
}

namespace {
using namespace orvex::commands;

ORVEX_COMMAND(git_worktree_create, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("branch"), arg<std::string>("base"),
                     arg<bool>("existing")),
              [](std::string cwd, std::string branch, std::string base, bool existing) {
                return create_worktree(expand_home_path(cwd), branch, base, existing);
              });

ORVEX_COMMAND(git_worktree_rename_branch, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("path"), arg<std::string>("branch")),
              [](std::string cwd, std::string path, std::string branch) {
                // Both paths are expanded before the call, because the lookup resolves them
                // through the file system, where "~" has no meaning.
                return rename_worktree_branch(expand_home_path(cwd), expand_home_path(path), branch);
              });

}  // namespace
}  // namespace orvex::worktrees
