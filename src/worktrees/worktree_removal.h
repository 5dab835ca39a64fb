// Removing a worktree without losing its sessions: they are parked on the
// main working copy through the recovery journal before git deletes the
// folder, put back when git refuses, and put back by the next start of the
// store when the program stops half-way. Removals hold a deletion claim on
// the folder, so no terminal or agent starts in it meanwhile, and run one at
// a time under the removal lock.
#pragma once

#include <mutex>
#include <string>

#include "common/result.h"
#include "records/git_records.h"
#include "worktrees/working_copy.h"

namespace orvex::session_store {
class SessionStore;
}
namespace orvex::pty {
class PtyHost;
}
namespace orvex::harness {
class HarnessHost;
}

namespace orvex::worktrees {

using records::WorktreeRecord;
using records::WorktreeRemoval;

// The registered worktree at `path` that may be removed: not the main
// working copy, not locked, not detached (each refused with its own text).
Result<WorktreeRecord> find_removable_worktree(const std::string& repository, const std::string& path);

// Checks again, then `git worktree remove [--force] -- {path}`.
Status remove_git_worktree(const std::string& repository, const std::string& path, bool force);

// Whether a removal may start: the checks of the removal, a terminal in the
// worktree, and (without force) its changes. Takes no claim and no lock.
Status check_worktree_removal(const std::string& cwd, const std::string& path, bool force, pty::PtyHost& terminals);

// Removes the worktree at `path` of the repository `cwd`; its sessions are
// refused unless `keep_sessions`, and then parked on the main working copy.
Result<WorktreeRemoval> remove_worktree(const std::string& cwd, const std::string& path, bool force,
                                        bool keep_sessions, session_store::SessionStore& store,
                                        pty::PtyHost& terminals, harness::HarnessHost& agents);

// "{removal}. Sessions remain detached until recovery on restart: {restore}".
std::string worktree_detached_sessions_message(const std::string& removal_error, const std::string& restore_error);

// --- the steps the worker worktree removal shares ------------------------------------

// The deletion claim on the (expanded) path, refused while a terminal or an
// agent process works in it.
Result<WorkingCopyClaim> claim_worktree_for_removal(const std::string& path, pty::PtyHost& terminals,
                                                    harness::HarnessHost& agents);

// The one lock that lets a single removal run at a time.
std::unique_lock<std::mutex> lock_worktree_removals();

// With the claim and the removal lock held, and `record` the worktree at
// `path`: parks its sessions (refused when there are some and not
// `keep_sessions`), has git remove it, then forgets the journal row or puts
// the sessions back.
Result<WorktreeRemoval> park_and_remove_worktree(const std::string& cwd, const WorktreeRecord& record,
                                                 const std::string& path, bool force, bool keep_sessions,
                                                 session_store::SessionStore& store);

}  // namespace orvex::worktrees
