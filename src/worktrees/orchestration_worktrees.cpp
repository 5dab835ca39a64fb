/*
 * Creates and removes the temporary worktrees that orchestration workers run in. Creation first
 * looks for a worktree already on the branch, then for a bare branch, and goes on only if what it
 * finds matches the checkout; a new worktree is then filled from the checkout's git status.
 * Removal claims the folder, takes the removal lock, parks and removes the worktree and deletes
 * its branch last, since git will not delete a branch that is checked out. The commands at the end
 * tidy their arguments and call these functions.
 */
#include "worktrees/orchestration_worktrees.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_file_diff.h"
#include "git/git_status.h"
#include "harness/harness_host.h"
#include "platform/os_error.h"
#include "pty/pty_host.h"
#include "session_store/session_store.h"
#include "worktrees/path_rules.h"
#include "worktrees/worktree_create.h"
#include "worktrees/worktree_list.h"
#include "worktrees/worktree_removal.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;

bool is_orchestration_branch(const std::string& branch) { return branch.rfind(kOrchestrationBranchPrefix, 0) == 0; }

// Git ends its output with a newline, so the hash has to be trimmed before it can equal another
// one or a listed head.
Result<std::string> trimmed_git(const std::string& folder, const std::vector<std::string>& args) {
  return std::string(trim_whitespace(TRY(run_worktree_git(folder, args))));
}

// Any failure of git counts as "no such branch", so a malformed name looks the same as an absent
// one; callers that care check the name first.
bool branch_exists(const std::string& checkout, const std::string& branch) {
  return run_worktree_git(checkout, {"rev-parse", "--verify", "refs/heads/" + branch}).ok();
}

std::vector<std::string> changed_paths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& file : git::read_git_status(folder, false).files) paths.push_back(file.relative);
  return paths;
}

std::string fs_error(const std::error_code& ec) { return platform::os_error_text(ec.value()); }

// A worktree left by an earlier attempt is reused only when it stands at the
// checkout's commit with the same changed files, byte for byte.
Result<bool> leftover_matches(const std::string& checkout, const WorktreeRecord& leftover) {
  std::string head = TRY(trimmed_git(checkout, {"rev-parse", "HEAD"}));
  if (head != leftover.head) return false;
  std::vector<std::string> paths = changed_paths(checkout);
  // Compared as ordered lists, so both folders must report the same names in the same sequence.
  // With "a.txt" changed in both and "b.txt" in the leftover alone, the match fails here before
  // any content is read.
  if (paths != changed_paths(leftover.path)) return false;
  // The content comparison below skips paths that run through a link and counts them as equal, so
  // such paths have to be turned down here or a difference behind a link would go unnoticed.
  for (const std::string& path : paths)
    if (path_has_link(checkout, path) || path_has_link(leftover.path, path)) return false;
  return !listed_files_differ(checkout, leftover.path, paths);
}

// Brings one changed path into line with the checkout: a regular file there is copied over, and an
// absent one is removed from the target, which is how a deletion is carried across. The relative
// path serves only the messages.
Status seed_file(const fs::path& source, const fs::path& target, const std::string& path) {
  std::error_code ec;
  // The status of the entry itself is taken, without following a link, so a link fails the
  // regular-file test instead of having its target copied. The two "not there" errors pass,
  // because a deleted file is an expected case.
  fs::file_status status = fs::symlink_status(source, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return make_error(fs_error(ec));
  if (fs::exists(status)) {
    if (status.type() != fs::file_type::regular)
      return make_error("Cannot seed orchestration worktree: " + path + " is not a regular file");
    if (fs::create_directories(target.parent_path(), ec); ec) return make_error(fs_error(ec));
    if (fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec); ec) return make_error(fs_error(ec));
    // The mode is set separately from the bytes, so a script whose executable bit alone changed
    // gets the checkout's mode even where the target file already existed.
    if (fs::permissions(target, status.permissions(), ec); ec) return make_error(fs_error(ec));
    return ok_status();
  }
  // From here on the source is gone. If the target is absent too, the deletion is already in place
  // and counts as done.
  fs::file_status there = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return make_error(fs_error(ec));
  if (!fs::exists(there)) return ok_status();
  // Refused explicitly, because the remove call below would take away an empty folder without
  // complaint.
  if (there.type() == fs::file_type::directory)
    return make_error("Cannot seed orchestration worktree: " + path + " is a directory");
  if (fs::remove(target, ec); ec) return make_error(fs_error(ec));
  return ok_status();
}

// Copies the checkout's uncommitted state into the new worktree: changed
// and new files over, deleted files away.
Status seed_worktree(const std::string& checkout, const std::string& worktree) {
  for (const auto& file : git::read_git_status(checkout, false).files) {
    std::string path = TRY(git::validate_repo_relative_path(checkout, file.relative));
    // Both sides are checked: a linked folder in the checkout would bring in content from
    // elsewhere, and one in the worktree would send the copy outside it. An error here leaves
    // earlier files in place; the caller discards the whole worktree.
    if (path_has_link(checkout, path) || path_has_link(worktree, path))
      return make_error("Cannot seed orchestration worktree: " + path + " contains a symbolic link");
    TRY_STATUS(seed_file(fs::path(checkout) / path, fs::path(worktree) / path, path));
  }
  return ok_status();
}

}  // namespace

Result<WorktreeRecord> create_orchestration_worktree(const std::string& checkout, const std::string& branch) {
  for (const WorktreeRecord& record : TRY(list_git_worktrees(checkout))) {
    // The branch is optional, and an empty one compares unequal to every name, so detached
    // worktrees are passed over.
    if (record.branch != branch) continue;
    // A leftover that no longer matches ends the call with an error and stays untouched, since it
    // may hold a worker's unsaved work.
    if (TRY(leftover_matches(checkout, record))) return record;
    return make_error("The recovered orchestration worktree for " + branch +
                      " is incomplete or has unexpected changes. It was kept for manual review.");
  }
  bool existing = branch_exists(checkout, branch);
  if (existing) {
    std::string head = TRY(trimmed_git(checkout, {"rev-parse", "HEAD"}));
    std::string tip = TRY(trimmed_git(checkout, {"rev-parse", "refs/heads/" + branch}));
    // Seeding copies only uncommitted changes. If the branch pointed at another commit, the
    // committed differences would remain and the worktree would not mirror the checkout.
    if (head != tip)
      return make_error("The recovery branch " + branch +
                        " no longer starts at this checkout. Remove or rename it before retrying.");
  }
  // "HEAD" matters only for a new branch; with an existing one the start point is the branch
  // itself, just shown to equal HEAD.
  WorktreeRecord created = TRY(create_worktree(checkout, branch, "HEAD", existing));
  // The results of the cleanup are dropped so that the caller gets the seeding error, the actual
  // cause. The worktree goes first, because its branch cannot be deleted while checked out there.
  if (Status seeded = seed_worktree(checkout, created.path); !seeded.ok()) {
    (void)remove_git_worktree(checkout, created.path, true);
    // A branch that was there before this call is kept; only one made by this call is deleted.
    if (!existing) (void)run_worktree_git(checkout, {"branch", "-D", branch});
    return std::move(seeded).take_error();
  }
  return created;
}

Result<WorktreeRemoval> remove_orchestration_worktree(const std::string& checkout, const std::string& path,
                                                      session_store::SessionStore& store, pty::PtyHost& terminals,
                                                      harness::HarnessHost& agents) {
  std::string worktree = expand_home_path(path);
  // The claim lives until the function returns, so no terminal or agent can start in the folder
  // between the checks and the end of the removal.
  WorkingCopyClaim claim = TRY(claim_worktree_for_removal(worktree, terminals, agents));
  // This first lookup only rejects an unsuitable path early, before the lock is taken. It is
  // repeated under the lock, because another removal may have changed the list in between, and
  // only that second record is used.
  TRY(find_removable_worktree(checkout, worktree));
  auto removal_lock = lock_worktree_removals();
  WorktreeRecord record = TRY(find_removable_worktree(checkout, worktree));
  WorktreeRemoval removal = TRY(park_and_remove_worktree(checkout, record, worktree, true, true, store));
  // Forced deletion also drops commits that were never merged, so it is limited to the temporary
  // prefix; a worktree on "feature/x" or a detached one loses its folder but no branch.
  if (record.branch && is_orchestration_branch(*record.branch)) {
    auto deleted = run_worktree_git(removal.project_cwd, {"branch", "-D", *record.branch});
    // The worktree is already gone at this point, so a failed branch deletion is only logged;
    // reporting an error would make a finished removal look undone.
    if (!deleted.ok())
      std::fprintf(stderr, "Orchestration worktree removed; temporary branch cleanup will need a retry: %s\n",
                   deleted.error().c_str());
  }
  return removal;
}

Status remove_orchestration_branch(const std::string& checkout, const std::string& branch) {
  if (!is_orchestration_branch(branch)) return make_error("Only orchestration temporary branches can be removed here");
  // The name must be checked before the existence test, which reads every git failure as absence:
  // a malformed name would otherwise be reported as successfully removed.
  TRY(run_worktree_git(checkout, {"check-ref-format", "--branch", branch}));
  if (!branch_exists(checkout, branch)) return ok_status();
  for (const WorktreeRecord& record : TRY(list_git_worktrees(checkout)))
    if (record.branch == branch) return make_error("The orchestration branch still has a worktree");
  TRY(run_worktree_git(checkout, {"branch", "-D", branch}));
  return ok_status();
}

namespace {
using namespace orvex::commands;

std::string trimmed(const std::string& text) { return std::string(trim_unicode_space(text)); }

ORVEX_COMMAND(git_orchestration_worktree_create, blocking, params(arg<std::string>("cwd"), arg<std::string>("branch")),
              [](std::string cwd, std::string branch) {
                // Trimmed here because the search for a leftover compares the name exactly, before
                // worktree creation does its own trimming. With a trailing space, "ox/orch-7 "
                // would miss the worktree on "ox/orch-7".
                return create_orchestration_worktree(expand_home_path(cwd), trimmed(branch));
              });

ORVEX_COMMAND(git_orchestration_worktree_remove, blocking,
              params(state<session_store::SessionStore>("store"), state<pty::PtyHost>("pty"),
                     state<harness::HarnessHost>("harness"), arg<std::string>("cwd"), arg<std::string>("path")),
              [](session_store::SessionStore& store, pty::PtyHost& terminals, harness::HarnessHost& agents,
                 std::string cwd, std::string path) {
                // Only the checkout path is expanded here; the worktree path is expanded inside
                // the call.
                return remove_orchestration_worktree(expand_home_path(cwd), path, store, terminals, agents);
              });

ORVEX_COMMAND(git_orchestration_branch_remove, blocking, params(arg<std::string>("cwd"), arg<std::string>("branch")),
              [](std::string cwd, std::string branch) {
                return remove_orchestration_branch(expand_home_path(cwd), trimmed(branch));
              });

}  // namespace
}  // namespace orvex::worktrees
