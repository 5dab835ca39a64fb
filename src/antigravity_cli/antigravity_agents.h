// The named agents the Antigravity CLI (agy) can run for a project: folders
// under ~/.gemini/config/agents (user) and <project>/.agents/agents
// (project) whose "agent.md" front matter names the folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "records/scan_records.h"

namespace orvex::antigravity_cli {

// 1 to 128 bytes: an ASCII letter or digit, then letters, digits, "-", "." or "_".
bool valid_agent_name(std::string_view name);

// Sorted by name; a project agent hides a user agent of the same name.
Result<std::vector<records::AntigravityAgent>> antigravity_cli_agents(const std::string& cwd);

// "antigravity-helper" in the application-data folder, created, with
// forward slashes.
Result<std::string> antigravity_helper_directory();

}  // namespace orvex::antigravity_cli
