// Adding one server to an agent tool's JSON configuration file under the
// guarded write: the new member is spliced into the existing text (its
// comments, trailing commas, key order and mode kept; missing tables added
// as nested members); a missing or blank file gets the whole document
// pretty-printed. A server of the same name is never replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mcp {

// A check of the parsed document (an object) before the table is looked at.
using JsonConfigCheck = std::function<Status(const json::Value& document)>;

// Adds `name` = `record` in the table at `table_path` (created when
// missing). Messages: "Invalid config path"; the system's error texts;
// "Existing config is invalid JSON: " + the parser's message; "Existing
// config must be a JSON object"; "Existing {dotted table path} must be an
// object"; "{name} is already configured in this file".
Status add_json_config_server(const std::filesystem::path& file, const std::vector<std::string>& table_path,
                              const std::string& name, const json::Value& record, const JsonConfigCheck& check = {});

}  // namespace orvex::mcp
