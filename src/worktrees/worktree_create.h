// Adding worktrees beside the main working copy and renaming the branches
// the program named itself.
#pragma once

#include <string>

#include "common/result.h"
#include "records/git_records.h"

namespace orvex::worktrees {

using records::WorktreeRecord;

inline constexpr const char* kWorktreeMissingAfterCreate =
    "Worktree created, but could not be found. Refresh the working copies.";
inline constexpr const char* kWorktreeMissingAfterRename = "Branch renamed, but its worktree could not be found";

// True for the branches the program names itself ("ox/…", "orvex/…").
bool is_automatic_worktree_branch(const std::string& branch);

// The trimmed branch when git accepts it as a branch name; "Enter a valid
// branch name" before git runs for an empty one or one that starts with "-"
// or "@", else git's own text.
Result<std::string> checked_branch_name(const std::string& repository, const std::string& branch);

// A worktree in {default root}/{folder name of the branch}: on a new branch
// without upstream started at `base`, or (`existing`) on the local branch.
// Refused when a worktree already holds the branch or the folder exists.
Result<WorktreeRecord> create_worktree(const std::string& repository, const std::string& branch,
                                       const std::string& base, bool existing);

// Renames the "ox/" or "orvex/" branch checked out in the worktree at
// `worktree_path`; the same name gives the record back without running git.
Result<WorktreeRecord> rename_worktree_branch(const std::string& repository, const std::string& worktree_path,
                                              const std::string& branch);

}  // namespace orvex::worktrees
