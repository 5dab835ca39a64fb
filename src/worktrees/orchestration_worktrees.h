// The worktrees of orchestration workers: cut from the lead's checkout at its
// commit, seeded with its uncommitted files, on a temporary "ox/orch-" branch
// that goes with the worktree. A leftover worktree or branch of an earlier
// attempt is reused only while it still matches the checkout.
#pragma once

#include <string>

#include "common/result.h"
#include "worktrees/worktree_removal.h"

namespace orvex::worktrees {

inline constexpr const char* kOrchestrationBranchPrefix = "ox/orch-";

// The worktree of `branch` for the checkout `checkout`: the one an earlier
// attempt left when it matches, else a new one seeded with the checkout's
// changed, added and deleted files. A failed seeding removes what it made.
Result<WorktreeRecord> create_orchestration_worktree(const std::string& checkout, const std::string& branch);

// Removes a worker's worktree: its sessions are always parked on the main
// working copy, the removal is forced, and its "ox/orch-" branch deleted.
Result<WorktreeRemoval> remove_orchestration_worktree(const std::string& checkout, const std::string& path,
                                                      session_store::SessionStore& store, pty::PtyHost& terminals,
                                                      harness::HarnessHost& agents);

// Deletes a temporary branch whose worktree is gone; a branch that is gone
// already is a success.
Status remove_orchestration_branch(const std::string& checkout, const std::string& branch);

}  // namespace orvex::worktrees
