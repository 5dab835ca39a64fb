// Switching one discovered MCP server on or off in its agent tool's own
// file (Claude Code, Codex, OpenCode, Antigravity CLI), and for Claude
// Code's user-scoped servers in the on-demand list. The entry must still be
// what a fresh discovery lists; files are edited in place, byte for byte
// outside the switched value, through the guarded write.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "mcp/mcp_discovery.h"

namespace orvex::mcp {

struct McpSwitch {
  std::string provider;
  std::string scope;
  std::string config_path;
  std::string name;
  bool enabled = false;
};

Status set_mcp_server_enabled(const McpDiscoveryPlaces& places, const McpSwitch& change);

// Codex: the config.toml text with the server's "enabled" set: an existing
// value's bytes replaced, else one "enabled = …" line added at the end of
// the server's table (", enabled = …" inside an inline table), in the file's
// line ending.
Result<std::string> codex_text_set_enabled(std::string_view text, const std::string& name, bool enabled);

}  // namespace orvex::mcp
