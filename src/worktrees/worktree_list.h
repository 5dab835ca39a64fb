// The worktrees of a repository: the module's own git runner, git's
// porcelain worktree list read into records, the default folder for new
// worktrees, and the listing the worktree views show (with each worktree's
// state and the sessions that work in it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/git_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::worktrees {

using records::WorktreeList;
using records::WorktreeRecord;

// git -C folder args... with GIT_TERMINAL_PROMPT and GIT_OPTIONAL_LOCKS "0",
// outside the git gates and without a time-out: git's standard output
// unchanged; on a non-zero exit its standard error trimmed (possibly empty);
// "Git returned a non-UTF-8 path" when the output is not UTF-8; the
// system's text when git cannot start.
Result<std::string> run_worktree_git(const std::string& folder, const std::vector<std::string>& args);

// Reads `git worktree list --porcelain -z` output: records in git's order,
// the first one the main working copy; a record without a path is dropped.
std::vector<WorktreeRecord> parse_worktree_list(std::string_view output);

// The worktrees of the repository that holds `repository`, as git lists them
// ("missing" false, "dirty" and "unpushed" null, no session ids).
Result<std::vector<WorktreeRecord>> list_git_worktrees(const std::string& repository);

// "{name}-worktrees" beside the main working copy.
std::string default_worktree_root(const std::string& main_path);

// The sessions not parked by a removal whose worktree folder (else working
// folder) lies in `worktree_path`, archived ones included, in row order.
Result<std::vector<std::string>> sessions_on_worktree(sqlite::Connection& conn, const std::string& worktree_path);

// The text of a commit count: one optional "+", then decimal digits within
// 64 bits, white space around ignored; nothing otherwise.
std::optional<std::uint64_t> parse_commit_count(std::string_view text);

// Every worktree with its sessions, whether its folder is missing, whether it
// has changes and how many commits no remote holds; "No working copies
// found" when git lists none.
Result<WorktreeList> list_worktrees_for_ui(const std::string& cwd, session_store::SessionStore& store);

}  // namespace orvex::worktrees
