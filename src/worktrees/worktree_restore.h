// Parking the sessions of a worktree that is being removed, and putting them
// back when the removal does not complete. The parked state is one JSON
// array of `SessionBeforeRemoval` in `worktree_removals.sessions_json`.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/session_records.h"

namespace orvex::worktrees {

using records::SessionBeforeRemoval;

// Reads the parked sessions of one journal row; the record reader's message
// (with its position) when the text is not such a list.
Result<std::vector<SessionBeforeRemoval>> parse_parked_sessions(const std::string& sessions_json);

// One session to detach from the worktree, and the folder it moves to.
struct ParkRequest {
  std::string session_id;
  std::string detached_cwd;
};

// In one transaction: records each named session as it is (a session that is
// not stored is passed over), sets its `worktree_removed` to 1, its
// `worktree_cwd` to the old worktree folder (the old `cwd` when that was
// empty or null) and its `cwd` to `detached_cwd`, clears its branch,
// provider conversation and context figures, deletes its in-flight entry,
// and writes the journal row of `worktree_path`. Returns what was parked.
Result<std::vector<SessionBeforeRemoval>> park_worktree_sessions(sqlite::Connection& conn,
                                                                 const std::string& worktree_path,
                                                                 const std::vector<ParkRequest>& sessions);

// In one transaction: restores each parked session that is still parked as
// the removal left it, puts its in-flight entry back, and forgets the
// journal row of `worktree_path`. A failed statement undoes all of it.
Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions);

}  // namespace orvex::worktrees
