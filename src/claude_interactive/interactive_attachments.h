// Files attached to a message for a native Claude terminal: checked, stored
// under "interactive-attachments/{nativeId}/" of the application-data folder
// with fresh random names, and named back by full path so that Claude reads
// them with its own tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "records/interactive_start.h"

namespace orvex::claude_interactive {

// Stores the attachments in order below `data_folder`; the first failure
// ends the call (files already written stay, their paths are not returned).
Result<std::vector<std::string>> store_interactive_attachments(
    const std::filesystem::path& data_folder, const std::string& native_id,
    const std::vector<records::InteractiveAttachment>& attachments);

}  // namespace orvex::claude_interactive
