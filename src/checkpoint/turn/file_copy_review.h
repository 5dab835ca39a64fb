// The review of a session that has no turn review for its folder, answered
// from its file-copy checkpoint: which recorded files still stand changed,
// whether their counts are this session's alone, and whether undo is safe.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "common/result.h"
#include "records/checkpoint_records.h"

namespace orvex::checkpoint {

std::vector<records::CheckpointFile> checkpoint_status(const std::filesystem::path& session_folder,
                                                       const std::filesystem::path& root, const Manifest& manifest,
                                                       const std::set<std::string>& claimed);

Result<records::CheckpointFiles> file_copy_status(CheckpointStore& store, std::string_view session_id,
                                                  std::string_view cwd);
Result<records::CheckpointFileDiff> file_copy_diff(CheckpointStore& store, std::string_view session_id,
                                                   std::string_view cwd, std::string_view relative);
Result<records::CheckpointFiles> file_copy_undo(CheckpointStore& store, std::string_view session_id,
                                                std::string_view cwd, const std::optional<std::string>& relative);

// Fills binary (a NUL byte on either side), tooLarge and, when neither holds,
// the two texts (invalid UTF-8 replaced).
void set_diff_sides(records::CheckpointFileDiff& diff, std::string_view original, std::string_view current,
                    bool too_large);

}  // namespace orvex::checkpoint
