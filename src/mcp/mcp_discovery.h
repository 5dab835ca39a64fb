// The MCP servers six agent tools configure for a project and for the user,
// read from each tool's own files, as one list sorted by provider, name,
// scope and file. Discovery only reads; a missing or unreadable file adds
// nothing. The file readers here are shared with the adder and the switch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/file_records.h"

namespace orvex::mcp {

using records::McpServerEntry;

// Where one discovery looks.
struct McpDiscoveryPlaces {
  std::filesystem::path home;
  std::filesystem::path project;
  std::optional<std::filesystem::path> codex_home;        // CODEX_HOME, when set
  std::filesystem::path claude_desktop_config;
  std::optional<std::filesystem::path> opencode_config;   // OPENCODE_CONFIG, when set
  std::vector<std::filesystem::path> claude_account_files;
};

// The places for a project folder ("~" forms allowed) from the environment
// and the Claude account folders; "Home directory not found", before
// anything is read, when there is no home folder.
Result<McpDiscoveryPlaces> mcp_discovery_places(const std::string& cwd);

// Never fails: every file is read anew.
std::vector<McpServerEntry> discover_mcp_servers(const McpDiscoveryPlaces& places);

// $APPDATA when set, else $XDG_CONFIG_HOME (default home + ".config"), then
// "Claude/claude_desktop_config.json".
std::filesystem::path claude_desktop_config_path(const std::filesystem::path& home);

// The account file equal (as a path) to an entry's configPath, else the
// default Claude file.
std::filesystem::path claude_config_for_entry(const std::filesystem::path& default_file,
                                              const std::vector<std::filesystem::path>& account_files,
                                              const std::string& config_path);

// A JSON file as written by an agent tool: parsed strictly, else after
// `strip_json_comments`; none when it is missing, not UTF-8 or parses
// neither way.
std::optional<json::Value> read_json_config(const std::filesystem::path& file);

// The key of "projects" naming the folder: the first key (in byte order)
// that equals the folder text once both have "\" turned into "/" and
// trailing "/" dropped; else the folder text with "\" turned into "/".
std::string claude_project_key(const json::Value& config, const std::filesystem::path& folder);

// "servers" of an OpenCode "mcp" table when it groups the servers: an object
// all of whose values are objects; nullptr otherwise.
const json::Value* opencode_server_group(const json::Value& mcp);

// An OpenCode "timeout" block: an object whose keys are all "startup",
// "catalog" or "execution" with whole numbers above zero.
bool is_opencode_timeout_block(const json::Value& value);

// The path as text, with U+FFFD for bytes that are not UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace orvex::mcp
