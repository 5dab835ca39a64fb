// The Claude subscription's rate-limit usage, asked of Anthropic's OAuth
// usage endpoint with the sign-in Claude Code keeps for an account. The
// answer's body goes to the front end unparsed.
#pragma once

#include <filesystem>
#include <optional>

#include "records/agent_tool_records.h"

namespace orvex::rate_limits {

records::UsageHttpResult claude_usage_error_result(std::uint16_t status);

// The account folder's ".credentials.json" (else ~/.claude/.credentials.json).
records::UsageHttpResult claude_usage_fetch(const std::optional<std::filesystem::path>& account_folder);

}  // namespace orvex::rate_limits
