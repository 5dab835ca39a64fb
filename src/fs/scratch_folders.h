// Folders for work without a project: one per scratch chat and one for the
// whiteboard's sheets, under ".orvex" in the home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::fs {

// The name's ASCII letters, digits, "-" and "_", in order, cut after 64.
std::string safe_chat_name(std::string_view name);

// `~/.orvex/scratch/{safe name}`; nothing without a home folder or when the
// safe name is empty. Touches no disk.
std::optional<std::filesystem::path> ensure_scratch_chat_dir(std::string_view name);

// Makes the scratch chat's folder (existing files stay) and gives its path;
// "Invalid chat name", or the system's text.
Result<std::string> ensure_scratch_chat(std::string_view name);

// Makes `~/.orvex/whiteboards/.trash` and gives `~/.orvex/whiteboards`;
// "No home folder", or the system's text.
Result<std::string> ensure_whiteboard_dir();

}  // namespace orvex::fs
