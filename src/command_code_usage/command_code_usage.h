// Command Code's account credits, subscription and usage summary, read from
// its web interface with the key `cmdc login` saved; the model catalogue the
// tool caches on disk.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "records/agent_tool_records.h"

namespace orvex::command_code_usage {

// $COMMANDCODE_API_KEY, else "apiKey" of ~/.commandcode/auth.json.
std::optional<std::string> command_code_api_key();

records::CommandCodeUsageResult fetch_command_code_usage();

// The newest "catalog-*.json" text of ~/.commandcode/cache/model-catalog/v1,
// or nothing.
Result<std::optional<std::string>> read_command_code_model_catalog();

}  // namespace orvex::command_code_usage
