// Putting sessions back on a worktree whose removal did not complete.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::worktrees {

// What a session looked like before a worktree removal touched it; one element
// of the JSON array in `worktree_removals.sessions_json`.
struct SessionBeforeRemoval {
  std::string id;
  std::string cwd;
  std::optional<std::string> worktree_cwd;
  std::optional<std::string> branch;
  std::optional<std::string> provider_session_id;
  std::optional<int64_t> context_used;
  std::optional<int64_t> context_window;
  std::optional<std::string> in_flight_cwd;
  std::optional<int64_t> in_flight_sort_index;
  std::string detached_cwd;
};

// Reads the parked sessions of one journal row; the JSON reader's message
// when the text is not such a list.
Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json);

// In one transaction: restores each parked session that is still parked as
// the removal left it, puts its in-flight entry back, and forgets the
// journal row of `worktree_path`.
Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions);

}  // namespace orvex::worktrees
