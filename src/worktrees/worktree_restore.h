// Parking the sessions of a worktree that is being removed, and putting them
// back when the removal does not complete. The parked state is one JSON
// array of `SessionBeforeRemoval` in `worktree_removals.sessions_json`.
#pragma once

#include <optional>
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

// One session as it is now (its in-flight entry included), with an empty
// detached folder; "Query returned no rows" when it is not stored, the
// database's conversion text when a column has another type.
Result<SessionBeforeRemoval> read_session_before_removal(sqlite::Connection& conn, const std::string& session_id);

// One row of the recovery journal, or why it cannot be read; `path` is the
// key as the database shows it as text either way.
struct WorktreeRemovalRow {
  std::string path;
  std::string sessions_json;
  std::optional<std::string> error;
};
// Every journal row; a row that does not read is kept with its error, so the
// others can still be recovered.
Result<std::vector<WorktreeRemovalRow>> read_worktree_removals(sqlite::Connection& conn);

// In one transaction: records each named session as it is (a session that is
// not stored is passed over), sets its `worktree_removed` to 1, its
// `worktree_cwd` to the old worktree folder (the old `cwd` when that was
// empty or null) and its `cwd` to `main_path` when the old `cwd` lay in the
// worktree (else leaves it), clears its branch, provider conversation and
// context figures, deletes its in-flight entry, and inserts the journal row
// of `worktree_path`; a row already there for that path fails it all with
// the database's constraint text. Returns what was parked.
Result<std::vector<SessionBeforeRemoval>> park_worktree_sessions(sqlite::Connection& conn,
                                                                 const std::string& worktree_path,
                                                                 const std::string& main_path,
                                                                 const std::vector<std::string>& session_ids);

// In one transaction: restores each parked session that is still parked as
// the removal left it, puts its in-flight entry back, and forgets the
// journal row of `worktree_path`. A failed statement undoes all of it.
Status restore_worktree_sessions(sqlite::Connection& conn, const std::string& worktree_path,
                                 const std::vector<SessionBeforeRemoval>& sessions);

}  // namespace orvex::worktrees
