// Writing one MCP server into an agent tool's own configuration file, the
// way its CLI would, through the guarded write of the MCP editors: under an
// exclusive lock on ".{file}.lock" beside it, by a flushed temporary file
// and rename, with the file's comments, key order, layout and mode kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace orvex::harness {

// Adds `name` = `config` inside the object reached by `path` from the root
// (objects made where missing). An existing name gives "{name} is already
// configured in this file".
Status add_json_mcp_server(const std::filesystem::path& file, const std::vector<std::string>& path,
                           const std::string& name, const json::Value& config);

// Appends a [mcp_servers.<name>] table (command, args, env) to Codex's
// config.toml.
Status append_codex_mcp_server(const std::filesystem::path& file, const std::string& name, const std::string& command,
                               const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env);

}  // namespace orvex::harness
