// The review of a session's latest recorded turn: which files it changed
// (those since committed or replaced drop out), each file's before and after
// text, undo of the turn or of one file (the working tree only, never the
// index), keep, and forgetting every checkpoint of a session. A session with
// no turn review for its folder is answered from its file-copy checkpoint.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "checkpoint/turn/checkpoint_git.h"
#include "checkpoint/turn/turn_recorder.h"
#include "common/result.h"
#include "records/checkpoint_records.h"

namespace orvex::checkpoint {

// Nothing when the session has no turn review for this folder.
Result<std::optional<records::CheckpointFiles>> turn_status(const std::filesystem::path& root,
                                                            std::string_view session_id, std::string_view cwd);
// Turn files whose change no longer stands on top of a moved HEAD.
Result<std::vector<std::string>> dismissal_candidates(const std::filesystem::path& folder, const RecordedTurn& turn,
                                                      const std::vector<TurnFileChange>& files,
                                                      const std::optional<std::string>& head);
// Whether a changed file of the turn joins its dismissed set.
bool keep_changed_path(const std::set<std::string>& dismissed, const std::unordered_set<std::string>& changed_since,
                       const std::unordered_set<std::string>& uncommitted, const std::string& path);
// A latest turn that recorded nothing while the agent reports edits is
// widened back to the earlier turn that holds them.
Status attribute_edited_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                              const std::vector<std::string>& edited);
Result<std::optional<records::CheckpointFiles>> keep_turn_files(const std::filesystem::path& root,
                                                                std::string_view session_id, std::string_view cwd,
                                                                const std::optional<std::string>& relative);
Status forget_checkpoints(CheckpointStore& store, std::string_view session_id);

// The review commands, each falling back to the file-copy checkpoint.
Result<records::CheckpointFiles> checkpoint_status_command(CheckpointStore& store, std::string_view session_id,
                                                           std::string_view cwd,
                                                           const std::optional<std::vector<std::string>>& edited);
Result<records::CheckpointFileDiff> checkpoint_file_diff(CheckpointStore& store, std::string_view session_id,
                                                         std::string_view cwd, std::string_view relative);
Result<records::CheckpointFiles> checkpoint_undo(CheckpointStore& store, std::string_view session_id,
                                                 std::string_view cwd, const std::optional<std::string>& relative);

}  // namespace orvex::checkpoint
