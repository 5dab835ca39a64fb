// Marks a project folder as trusted in Claude Code's global configuration
// file before an interactive session starts there, so the tool does not stop
// at its trust prompt. Every value the edit does not touch keeps its text;
// other processes are kept out by a lock folder beside the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::claude_folder_trust {

enum class FolderTrustOutcome { Written, Unchanged, Missing, LockBusy, Failed };

// The names under which `folder` may stand in "projects": its absolute form
// and its real path, with forward slashes, NFC and no trailing slashes.
std::vector<std::string> folder_key_forms(const std::string& folder);

// Blocking (file work and up to about 2 s of waiting for a live holder of
// the lock folder; a stale one is taken over).
FolderTrustOutcome trust_claude_folder(const std::optional<std::filesystem::path>& config_dir,
                                       const std::string& folder);

}  // namespace orvex::claude_folder_trust
