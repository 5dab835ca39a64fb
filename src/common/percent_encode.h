// Percent-encoding of text for URL paths and query values.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// Every byte except ASCII letters, digits and the bytes of `keep` written as
// "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view keep);

// Each "%" with two hexadecimal digits becomes its byte; any other "%" stays.
// The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace orvex
