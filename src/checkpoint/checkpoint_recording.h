// Filling a session's file-copy checkpoint while its agent works: the
// baseline of a folder (every file git already reports as changed), the
// pre-edit state of the files a tool is about to edit, and the state right
// after the edit with line counts against the baseline.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "common/result.h"

namespace orvex::checkpoint {

// Entries ensure takes from git's change list, and touched paths a manifest holds.
inline constexpr std::size_t kMaxEnsureEntries = 500;
inline constexpr std::size_t kMaxTouchedPaths = 500;

// Makes the session folder and writes the manifest through "manifest.json.tmp".
Status checkpoint_manifest_save(const std::filesystem::path& session_folder, const Manifest& manifest);

Status ensure_checkpoint(CheckpointStore& store, std::string_view session_id, std::string_view cwd);
Status prepare_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                     const std::vector<std::string>& paths);
Status capture_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                     const std::vector<std::string>& paths);

}  // namespace orvex::checkpoint
