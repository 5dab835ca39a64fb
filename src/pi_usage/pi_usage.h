// The subscription usage of Pi's own sign-in to Anthropic or ChatGPT (Codex):
// Pi's files read, one request with that sign-in, at most a session and a
// weekly window answered, and the sign-in read again so that an answer for
// an account Pi meanwhile changed is never shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "records/agent_tool_records.h"

namespace orvex::pi_usage {

// The text when it holds a non-space character and only bytes 33 to 126.
std::optional<std::string> valid_header_token(const std::optional<std::string>& text);

// $PI_CODING_AGENT_DIR (absolute, or "~/…"), else ~/.pi/agent.
std::optional<std::filesystem::path> resolve_pi_agent_dir();

// "2026-01-02T03:04:05.678+01:00" as Unix milliseconds.
std::optional<std::uint64_t> rfc3339_to_unix_ms(std::string_view text);

records::PiUsageResult fetch_pi_usage(records::PiUsageProvider provider);

}  // namespace orvex::pi_usage
