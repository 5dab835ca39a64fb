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

// The text with "//" and "/* */" comments replaced by a space (line breaks
// kept); nothing when a block comment is not closed.
std::optional<std::string> strip_json_comments(std::string_view text);

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace orvex::harness
