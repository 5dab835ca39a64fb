// Adding one MCP server to an agent tool: the pasted configuration checked
// and normalised, then by tool either its own CLI (Claude Code, Codex) or
// its JSON file (Cursor, the Claude desktop app, Antigravity CLI, and
// OpenCode in the layout of its installed major version).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mcp {

struct McpAddRequest {
  std::string name;
  json::Value record;
};

// Parses the pasted JSON (a wrapped {"mcpServers": {one}} or one server with
// `name`), checks the name and the record, and applies the tool's own
// spellings (Antigravity's "serverUrl", OpenCode's command arrays).
Result<McpAddRequest> normalize_mcp_add_request(const std::string& provider, const std::string& name,
                                                const std::string& config);

// The folder checks, then the destination of the provider and scope.
Status mcp_add_run(const std::string& cwd, const std::string& provider, const std::string& scope,
                   const McpAddRequest& request, const std::optional<std::string>& cli_path);

// The file an OpenCode add writes: the OPENCODE_CONFIG file for "user" when
// set, else the first existing candidate of the scope, else base +
// "opencode.json".
std::filesystem::path opencode_config_path(const std::filesystem::path& home, const std::filesystem::path& project,
                                           const std::string& scope,
                                           const std::optional<std::filesystem::path>& override_file);

// Converts the record to an OpenCode entry of the major version (1 writes
// "enabled", 2 writes "disabled" under "mcp" → "servers") and adds it.
Status write_opencode_mcp_server(const std::filesystem::path& file, const std::string& name,
                                 const json::Value& record, int major_version);

}  // namespace orvex::mcp
