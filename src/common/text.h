// Small text and file-name helpers shared by several features.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.h"

namespace orvex {

// A port number written in decimal digits only (no sign, space or other
// character), 0..65535; nothing for any other text.
std::optional<std::uint16_t> parse_port_digits(std::string_view text);

// The text without leading and trailing white space, Unicode's White_Space
// set included (no-break space, ideographic space, line separators...).
std::string_view trim_unicode_space(std::string_view text);

// Nothing for valid UTF-8, else the error's text: "invalid utf-8 sequence of
// {n} bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error_text(std::string_view text);

// The path's text, invalid UTF-8 replaced by U+FFFD, with every backslash
// replaced by a forward slash.
std::string path_to_slash_string(std::string_view path);

// True for the nine characters < > : " / \ | ? * and no other.
bool is_forbidden_file_name_char(char32_t c);

// Appends `text` to `out` with every control character (below 32, and 127 to
// 159) and every forbidden file-name character replaced by "_".
void sanitize_file_name_chars(std::string_view text, std::string& out);

// The number of characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view text);

// The first `limit` characters of the text (all of it when shorter).
std::string first_chars(std::string_view text, std::size_t limit);

// The text unchanged when it has at most `limit` characters, else its first
// `limit` characters followed by "…".
std::string truncate_chars_ellipsis(std::string_view text, std::size_t limit);

// "{path}: {error text}".
std::string path_error_text(std::string_view path, const std::error_code& error);

// Inserts every non-empty piece of a NUL-separated buffer (git's -z output)
// into `out`; a piece that is not valid UTF-8 fails the whole step.
Status nul_split_texts(std::string_view buffer, std::set<std::string>& out);

// A simple ignore rule set: names to skip and name suffixes.
struct SimpleIgnoreRules {
  std::set<std::string, std::less<>> names;
  std::vector<std::string> suffixes;
};
// True when `name` is one of the names to skip or ends with one of the suffixes.
bool matches_simple_ignore_rules(std::string_view name, const SimpleIgnoreRules& rules);

}  // namespace orvex
