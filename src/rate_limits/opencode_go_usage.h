// The OpenCode Go subscription's usage: the key found in OpenCode's
// environment, configuration or credentials, one request, the body passed
// on unparsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "records/agent_tool_records.h"

namespace orvex::rate_limits {

// The variable trimmed; nothing when unset, not UTF-8 or blank.
std::optional<std::string> env_value_trimmed(const std::string& name);

// Strict JSON, else JSON with comments and trailing commas.
Result<json::Value> parse_opencode_config_text(std::string_view text);

// "provider"."opencode-go" (else "opencode")."options"."apiKey"; a
// "{env:NAME}" key reads that variable.
std::optional<std::string> opencode_config_api_key(const json::Value& config);

records::UsageHttpResult opencode_go_error_result(std::uint16_t status);
records::UsageHttpResult opencode_go_usage_fetch();

}  // namespace orvex::rate_limits
