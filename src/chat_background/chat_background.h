// Chat backgrounds: private copies of the images shown behind the chat
// panes, one global and one per project (or orvo), in the application-data
// folder's "backgrounds".
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace orvex::chat_background {

inline constexpr std::uint64_t kMaxBackgroundBytes = 26'214'400;

// "backgrounds" under the application-data folder, made when missing.
Result<std::filesystem::path> chat_backgrounds_dir();

// "project-" and the FNV-1a hash of the trimmed project text.
std::string chat_background_project_key(const std::string& project);

// Stores the source (a PNG, JPG, GIF or WebP file of at most 25 MiB) as the
// global image; the stored file's path.
Result<std::string> chat_background_save_global(const std::filesystem::path& folder, const std::string& source);
// "Project is required" for a blank project, before the source is read.
Result<std::string> chat_background_save_project(const std::filesystem::path& folder, const std::string& project,
                                                 const std::string& source);

Status chat_background_prune_global(const std::filesystem::path& folder);
Status chat_background_prune_project(const std::filesystem::path& folder, const std::string& project);

}  // namespace orvex::chat_background
