// Unicode helpers for UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);

// Full Unicode lower case (invalid sequences replaced first).
std::string unicode_lower(std::string_view text);

// The byte length of the Unicode White_Space character at `text[i]`, or 0.
size_t white_space_at(std::string_view text, size_t i);

// Leading and trailing Unicode white space removed.
std::string_view trim_unicode(std::string_view text);

// Whether `i` is at the start of a UTF-8 character (or at the end).
inline bool is_char_boundary(std::string_view text, size_t i) {
  return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
}

}  // namespace orvex
