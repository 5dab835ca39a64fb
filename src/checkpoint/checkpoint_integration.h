// What is done with a recorded checkpoint: keeping one file's change or all
// of them, and carrying an isolated worker's recorded changes into the lead
// checkout once every change in the worker folder is proved the worker's
// own, recorded and unchanged since. Nothing here removes a worktree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "common/result.h"
#include "records/checkpoint_records.h"

namespace orvex::checkpoint {

Result<records::CheckpointFiles> keep_checkpoint(CheckpointStore& store, std::string_view session_id,
                                                 std::string_view cwd, const std::optional<std::string>& relative);
// The recorded paths whose worker content differs from their baseline, or
// the first reason the worker folder cannot be integrated safely.
Result<std::vector<std::string>> plan_integration(const std::filesystem::path& session_folder,
                                                  const std::filesystem::path& worker_root, const Manifest& manifest);
Result<records::CheckpointApplyResult> apply_checkpoint(CheckpointStore& store, std::string_view session_id,
                                                        std::string_view worker_cwd, std::string_view target_cwd);
// True when the worker folder holds nothing left to integrate.
Result<bool> cleanup_check(CheckpointStore& store, std::string_view session_id, std::string_view worker_cwd);

}  // namespace orvex::checkpoint
