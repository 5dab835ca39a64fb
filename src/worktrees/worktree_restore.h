// Putting sessions back on a worktree whose removal did not complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/session_records.h"

namespace orvex::worktrees {

// What a session looked like before a worktree removal touched it; one element
// of the JSON array in `worktree_removals.sessions_json`.
using records::SessionBeforeRemoval;

// Reads the parked sessions of one journal row; the JSON reader's message
// when the text is not such a list.
Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json);

// In one transaction: restores each parked session that is still parked as
// the removal left it, puts its in-flight entry back, and forgets the
// journal row of `worktree_path`.
Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions);

}  // namespace orvex::worktrees
