// JSON with comments, as agent tools write their configuration files: the
// text with "//" and "/* */" comments and trailing commas taken out, ready
// for the strict reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::json {

// Copies JSON-like text: strings (a double quote to the next one not
// escaped by a backslash) go to the output unchanged; every byte outside them
// goes to `outside(text, i, out)`, which appends what it keeps and may move
// `i` past what it consumed. `outside` answering false ends with nothing.
template <class Outside>
std::optional<std::string> copy_json_outside_strings(std::string_view text, Outside outside) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (!outside(text, i, out)) {
      return std::nullopt;
    }
  }
  return out;
}

// Two passes over the bytes, strings (a double quote to the next one not
// escaped by a backslash) copied unchanged in both:
// - comments: a line comment up to and including its line feed becomes one
//   line feed (also at the end of the text); a block comment is dropped up
//   to the "*/" that starts at least two bytes after its "/*" ("/*/" does not
//   close itself), and an unclosed one swallows the rest of the text;
// - trailing commas: a "," whose next byte other than space, tab, line feed
//   and carriage return is "]" or "}" is dropped.
// Only ASCII bytes are removed, so valid UTF-8 stays valid.
std::string strip_json_comments(std::string_view text);

}  // namespace orvex::json
