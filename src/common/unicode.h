// Unicode case and white space for UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

// Full Unicode lower case (invalid sequences replaced first).
std::string unicode_lower(std::string_view text);
// The text with its first character upper-cased (which may give more than
// one character, as "ß" gives "SS"); the rest unchanged.
std::string unicode_capitalize(std::string_view text);

// Whether `text` holds `needle` with ASCII letters of the text folded to lower
// case; `needle` must already be lower case. Other bytes compare as they are.
bool ascii_folded_contains(std::string_view text, std::string_view needle);

// Whether the full Unicode lower case of `text` holds `needle` (itself lower
// case): unicode_lower(text).find(needle) != npos, without lower-casing texts
// that cannot match.
bool unicode_lower_contains(std::string_view text, std::string_view needle);

// The byte length of the Unicode White_Space character at `text[i]`, or 0.
size_t white_space_at(std::string_view text, size_t i);

// The words of `text` (split at runs of Unicode white space) joined by single
// spaces; both ends trimmed.
std::string collapse_whitespace(std::string_view text);

// Whether the character that starts at `text[i]`, or the one that ends just
// before `text[i]` (`before`), is a word character: a letter, a digit (any
// Unicode letter or number) or "_". False where there is none.
bool is_word_char_at(std::string_view text, size_t i, bool before);

// Whether the code point is alphanumeric: Unicode's Alphabetic property or
// a Number category (Nd, Nl, No); ASCII letters and digits included.
bool is_alphanumeric_code_point(char32_t c);

// Whether `i` is at the start of a UTF-8 character (or at the end).
inline bool is_char_boundary(std::string_view text, size_t i) {
  return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
}

}  // namespace orvex
