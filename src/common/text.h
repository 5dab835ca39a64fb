// Small text helpers shared by the core.
#pragma once

#include <string_view>

namespace orvex {

// The text without leading and trailing white space, Unicode's White_Space
// set included (no-break space, ideographic space, line separators...).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace orvex
