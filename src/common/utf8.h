// UTF-8 helpers shared by the core.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view in);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view in);

}  // namespace orvex
