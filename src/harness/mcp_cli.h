// MCP servers through the agent tools' own CLIs: adding (Claude Code's
// "mcp add-json", Codex's "mcp add"), Claude's list and remove, an MCP
// server's sign-in, and OpenCode's major version. A server whose
// configuration carries secrets (Claude `env` or `headers` values, a Codex
// local server's `env`) is written into the file the CLI would write
// instead, so that no secret reaches a command line.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "harness/harness_host.h"
#include "json/value.h"

namespace orvex::harness {

// The tool path the user configured for the provider, trimmed; none when
// there is none or it is blank.
std::optional<std::string> configured_tool_path(const HarnessHost& host, const std::string& provider);

// The URL's scheme in lower case (libcurl's URL parser); "Invalid server
// URL" when it does not parse as an absolute URL.
Result<std::string> mcp_url_scheme(const std::string& url);

// At least one ASCII letter, digit, "-" or "_".
bool strict_mcp_server_name(std::string_view name);

Result<std::string> resolve_mcp_provider_cli(const std::string& provider, const std::optional<std::string>& binary_path);

// The CLI's trimmed output; for a non-zero exit "{stderr} {stdout}" trimmed.
Result<std::string> run_mcp_cli(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, std::chrono::milliseconds timeout,
                                const std::vector<std::pair<std::string, std::string>>& extra_vars = {});

// "--env" NAME=value pairs of the configuration's `env`, by name.
Result<std::vector<std::string>> mcp_env_cli_args(const json::Value& config);

// The CLI add of `mcp_add` for "claude" and "codex".
Status add_mcp_server_via_cli(const std::string& provider, const std::string& scope, const std::string& folder,
                              const std::string& name, const json::Value& config,
                              const std::optional<std::string>& binary_path);

// 1 or 2, from "opencode --version".
Result<int> read_opencode_major_version(const std::string& folder, const std::optional<std::string>& binary_path);

// Appends the names of the members of `servers` whose type is "ws".
void collect_websocket_mcp_server_names(const json::Value* servers, std::vector<std::string>& names);

// The "ws" servers of ~/.claude.json (top level and the folder's project)
// and of ".mcp.json" files from the folder up to the one holding ".git".
std::vector<std::string> claude_websocket_mcp_servers(const std::filesystem::path& folder);

}  // namespace orvex::harness
