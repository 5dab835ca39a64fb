// Devin's edit approvals: a derived copy of the user's Devin configuration
// that also asks before every write, kept in the program's data folder and
// passed to `devin acp` with "--config". The user's file is never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::harness {

// The user's Devin configuration: $XDG_CONFIG_HOME/devin/config.json, else
// ~/.config/devin/config.json.
std::optional<std::string> devin_config_source();

// "--config" and the derived file's path.
Result<std::vector<std::string>> devin_ask_edits_config();

// The text with "//" and "/* */" comments replaced by a space (line breaks
// kept); nothing when a block comment is not closed.
std::optional<std::string> strip_json_comments(std::string_view text);

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace orvex::harness
