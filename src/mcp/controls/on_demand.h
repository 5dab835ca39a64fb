// The on-demand list: per project folder, the names of Claude Code's
// user-scoped MCP servers switched on there (every other one counts as off),
// kept in home + ".orvex/mcp-on-demand.json" as {"projects": {key: [names]}}.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::mcp {

// The folder as text with "\" turned into "/" and trailing "/" removed
// (paths compare exactly on this system, so case is kept).
std::string on_demand_project_key(const std::filesystem::path& folder);

// The names listed for the project; empty when the file is missing, not
// JSON, or has no array for the project.
std::vector<std::string> on_demand_names(const std::filesystem::path& home, const std::filesystem::path& project);

// Adds the name (the list then sorted by bytes) or removes it (a list left
// empty loses its key); other keys of the file survive. The read-modify-write
// holds the lock on ".mcp-on-demand.json.lock", and the file is replaced by
// a flushed temporary file.
Status mcp_on_demand_save(const std::filesystem::path& home, const std::filesystem::path& project,
                          const std::string& name, bool enabled);

}  // namespace orvex::mcp
