/*
 * Checks that a worktree may go, then removes it so that its sessions end up either parked or back
 * as they were. remove_worktree claims the folder, takes the removal lock, looks the worktree up
 * and hands over to park_and_remove_worktree. That parks the sessions and writes a journal row,
 * runs git, and then drops the row on success or uses the parked copies to restore the sessions on
 * failure. The row must be stored before git runs, since it is what a restart recovers from. The
 * write connection is held before and after the git run, not during it.
 */
#include "worktrees/worktree_removal.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "git/git_runner.h"
#include "harness/harness_host.h"
#include "pty/pty_host.h"
#include "session_store/session_store.h"
#include "worktrees/path_rules.h"
#include "worktrees/worktree_list.h"
#include "worktrees/worktree_restore.h"

namespace orvex::worktrees {
namespace {

using session_store::SessionStore;

constexpr const char* kProcessesInside = "Close the terminals and agent processes using this worktree first.";

// Forgets the journal row of a removal git completed; the held write
// connection is released when done.
Status worktree_removal_forget_locked(SessionStore::WriterGuard writer, const std::string& worktree_path) {
  // With no sessions to put back, this only deletes the journal row; the sessions stay parked on
  // the main working copy.
  return restore_worktree_sessions(*writer, worktree_path, {});
}

// Puts back the sessions of a removal git refused and forgets its row.
Status worktree_removal_restore_locked(SessionStore::WriterGuard writer, const std::string& worktree_path,
                                       const std::vector<SessionBeforeRemoval>& parked) {
  return restore_worktree_sessions(*writer, worktree_path, parked);
}

}  // namespace

Result<WorktreeRecord> find_removable_worktree(const std::string& repository, const std::string& path) {
  auto worktrees = TRY(list_git_worktrees(repository));
  const WorktreeRecord* found = nullptr;
  for (const WorktreeRecord& record : worktrees) {
    // Compares through same_path, so the caller's spelling of the path need not equal git's.
    if (same_path(record.path, path)) {
      found = &record;
      break;
    }
  }
  if (!found) return make_error("This path is not a registered worktree of this repository");
  if (found->is_main) return make_error("The main working copy cannot be deleted");
  if (found->locked) return make_error("This worktree is locked. Unlock it in Git before deleting it.");
  // The branch is also empty when HEAD names a ref outside refs/heads/, so that case gets this
  // text as well.
  if (!found->branch) return make_error("Create a branch for this detached worktree before deleting it.");
  // Returns a copy, because the pointer leads into the local list.
  return *found;
}

Status remove_git_worktree(const std::string& repository, const std::string& path, bool force) {
  // Looks the worktree up again right before deleting, as it may have been locked or detached
  // since the caller's check. Git is then given the path as it listed it, after "--" so that it
  // cannot be read as an option.
  WorktreeRecord record = TRY(find_removable_worktree(repository, path));
  std::vector<std::string> args = {"worktree", "remove"};
  if (force) args.emplace_back("--force");
  args.emplace_back("--");
  args.push_back(record.path);
  return git::run_git(repository, args);
}

Status check_worktree_removal(const std::string& cwd, const std::string& path, bool force,
                              pty::PtyHost& terminals) {
  std::string repository = expand_home_path(cwd);
  std::string worktree = expand_home_path(path);
  // Asked first but reported only after the lookup, so a path that is not a removable worktree
  // gets its own error rather than the one about terminals.
  bool terminal_inside = terminals.any_session_inside(worktree);
  WorktreeRecord record = TRY(find_removable_worktree(repository, worktree));
  if (terminal_inside) return make_error("Close the terminals using this worktree first.");
  // Force accepts the loss of local changes, so git status is not run. It does not skip the
  // terminal check or the lookup above.
  if (force) return ok_status();
  std::string changes = TRY(run_worktree_git(record.path, {"status", "--porcelain", "--untracked-files=normal"}));
  if (!changes.empty()) return make_error("This worktree has uncommitted or untracked changes.");
  return ok_status();
}

Result<WorkingCopyClaim> claim_worktree_for_removal(const std::string& path, pty::PtyHost& terminals,
                                                    harness::HarnessHost& agents) {
  // The claim comes before the search for processes. In the other order, one could start in the
  // gap between the search and the claim and be missed. When the search finds something, the claim
  // is dropped on return.
  WorkingCopyClaim claim = TRY(claim_working_copy(path, WorkingCopyUse::Delete));
  if (terminals.any_session_inside(path) || agents.any_process_within(path)) return make_error(kProcessesInside);
  return claim;
}

std::unique_lock<std::mutex> lock_worktree_removals() {
  // Allocated once and never freed, so the mutex is still valid if a thread holds or wants it
  // while the program's static objects are being destroyed. The caller must keep the returned lock
  // for the whole removal.
  static std::mutex* removals = new std::mutex();
  return std::unique_lock<std::mutex>(*removals);
}

std::string worktree_detached_sessions_message(const std::string& removal_error, const std::string& restore_error) {
  return removal_error + ". Sessions remain detached until recovery on restart: " + restore_error;
}

Result<WorktreeRemoval> park_and_remove_worktree(const std::string& cwd, const WorktreeRecord& record,
                                                 const std::string& path, bool force, bool keep_sessions,
                                                 SessionStore& store) {
  // Git is later run from the main working copy, since cwd may itself lie in the folder being
  // deleted. The main path is also where parked sessions are moved.
  auto worktrees = TRY(list_git_worktrees(cwd));
  const WorktreeRecord* main = nullptr;
  for (const WorktreeRecord& listed : worktrees) {
    if (listed.is_main) {
      main = &listed;
      break;
    }
  }
  if (!main) return make_error("No main working copy found");

  WorktreeRemoval removal;
  removal.project_cwd = main->path;
  // Declared outside the block because the restore after a failed git run needs it once the first
  // write connection is gone.
  std::vector<SessionBeforeRemoval> parked;
  {
    auto writer = TRY(store.lock_writer());
    removal.session_ids = TRY(sessions_on_worktree(*writer, path));
    // Refused before anything is parked, so there is nothing to undo.
    if (!removal.session_ids.empty() && !keep_sessions)
      return make_error(
          "Sessions still use this worktree. Move or delete those sessions first (including archived sessions).");
    // Runs even without sessions: the journal then gets a row with an empty list, which is deleted
    // again below.
    parked = TRY(park_worktree_sessions(*writer, record.path, main->path, removal.session_ids));
  }

  Status removed = remove_git_worktree(main->path, path, force);
  // Not wrapped in TRY, because git has already run. Returning here would hide its result, so each
  // branch deals with a failed lock itself.
  auto writer = store.lock_writer();
  if (removed.ok()) {
    Status forgotten = writer.ok() ? worktree_removal_forget_locked(std::move(writer).value(), record.path)
                                   : Status(std::move(writer).take_error());
    // The folder is gone, so the removal still counts as done; a leftover row is only logged.
    if (!forgotten.ok())
      std::fprintf(stderr, "Worktree removed; recovery journal cleanup will retry on restart: %s\n",
                   forgotten.error().c_str());
    return removal;
  }
  Status restored = writer.ok() ? worktree_removal_restore_locked(std::move(writer).value(), record.path, parked)
                                : Status(std::move(writer).take_error());
  // Both errors are reported, as the sessions now stay parked although the worktree was not
  // removed.
  if (!restored.ok()) return make_error(worktree_detached_sessions_message(removed.error(), restored.error()));
  return std::move(removed).take_error();
}

Result<WorktreeRemoval> remove_worktree(const std::string& cwd, const std::string& path, bool force,
                                        bool keep_sessions, SessionStore& store, pty::PtyHost& terminals,
                                        harness::HarnessHost& agents) {
  std::string worktree = expand_home_path(path);
  WorkingCopyClaim claim = TRY(claim_worktree_for_removal(worktree, terminals, agents));
  std::string repository = expand_home_path(cwd);
  auto removal_lock = lock_worktree_removals();
  // Looked up only once the lock is held, so the list already reflects a removal that had to be
  // waited for.
  WorktreeRecord record = TRY(find_removable_worktree(repository, worktree));
  return park_and_remove_worktree(repository, record, worktree, force, keep_sessions, store);
}

namespace {
using namespace orvex::commands;

ORVEX_COMMAND(git_worktree_check_remove, async,
              params(state<pty::PtyHost>("pty"), arg<std::string>("cwd"), arg<std::string>("path"),
                     arg<bool>("force")),
              [](pty::PtyHost& terminals, std::string cwd, std::string path, bool force) -> asio::awaitable<Status> {
                // The check runs git, so it is moved off the coroutine's own thread. The strings
                // are moved into the job, while the terminal host is captured by reference and
                // must outlive it.
                return background_work::run_blocking_work(
                    [&terminals, cwd = std::move(cwd), path = std::move(path), force]() {
                      return check_worktree_removal(cwd, path, force, terminals);
                    });
              });

ORVEX_COMMAND(git_worktree_remove, blocking,
              params(state<SessionStore>("store"), state<pty::PtyHost>("pty"), state<harness::HarnessHost>("harness"),
                     arg<std::string>("cwd"), arg<std::string>("path"), arg<bool>("force"),
                     arg<std::optional<bool>>("keepSessions")),
              [](SessionStore& store, pty::PtyHost& terminals, harness::HarnessHost& agents, std::string cwd,
                 std::string path, bool force, std::optional<bool> keep_sessions) {
                // A request without keepSessions counts as false, so a worktree with sessions is
                // refused.
                return remove_worktree(cwd, path, force, keep_sessions.value_or(false), store, terminals, agents);
              });

}  // namespace
}  // namespace orvex::worktrees
