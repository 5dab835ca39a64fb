// UTF-8 helpers shared by the core. Invalid sequences become U+FFFD, one per
// maximal invalid subpart (as the Unicode standard advises).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view in);
// Appends the lossy text of `in` to `out`.
void append_utf8_lossy(std::string& out, std::string_view in);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view in);
// Length of the well-formed sequence starting at in[i] (1 for ASCII), or 0
// when it is malformed (overlong forms, surrogates and cut-off ends included).
std::size_t utf8_sequence_length(std::string_view in, std::size_t i);

// The code point starting at in[i] and its byte length, for text that is
// valid UTF-8 (records and command arguments arrive as valid text); a cut-off
// sequence at the end gives the bits it has.
std::pair<char32_t, std::size_t> utf8_code_point_at(std::string_view in, std::size_t i);

// White space trimmed from both ends (ASCII and the Unicode spaces).
std::string_view trim_whitespace(std::string_view text);

// The lines of a text: split at "\n", a "\r" before it dropped; a last line
// without a break counts, a final break adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lower(std::string_view text);
// Equal when ASCII letters are compared without regard to case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace orvex
