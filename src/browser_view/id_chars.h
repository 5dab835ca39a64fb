// The character test of the control clients' request ids.
#pragma once

#include <string_view>

namespace orvex::browser_view {

// True when the text holds a byte that is not an ASCII letter, digit, "-" or
// "_" (so any non-ASCII character); false for the empty text.
bool has_non_id_char(std::string_view text);

}  // namespace orvex::browser_view
