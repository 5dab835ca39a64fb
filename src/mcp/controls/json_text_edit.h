// Editing an agent tool's JSON configuration in place: a scan that gives
// every value's byte span (comments and trailing commas allowed), and a
// setter that replaces or inserts one value and leaves every other byte of
// the text as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mcp {

struct JsonSpanMember;

// One JSON value of a text: [start, end) are the byte offsets of its first
// character and just past its last. Objects have members, arrays elements,
// in text order; scalars neither.
struct JsonSpanNode {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<JsonSpanMember> members;
  std::vector<JsonSpanNode> elements;

  bool is_object(std::string_view text) const { return start < text.size() && text[start] == '{'; }
  bool is_array(std::string_view text) const { return start < text.size() && text[start] == '['; }
  // The value of member `key`; nullptr when missing.
  const JsonSpanNode* member(std::string_view key) const;
};

struct JsonSpanMember {
  std::string key;  // decoded
  JsonSpanNode value;
};

// The offset of the first byte at or after `i` that is neither white space
// (tab, line feed, form feed, carriage return, space) nor inside a "//" or
// "/* */" comment.
std::size_t skip_json_space(std::string_view text, std::size_t i);

// The spans of the text's one value. Between tokens white space (tab, line
// feed, form feed, carriage return, space), "//" and "/* */" comments are
// passed over; a comma may stand before a closing bracket. Scalars other than
// strings are only delimited here (the strict parse checks them). Errors:
// "Missing JSON value", "Expected JSON comma", "Expected JSON property name",
// "Expected JSON colon", "Unclosed JSON string", "Invalid JSON value",
// "Duplicate JSON property; fix the config before toggling".
Result<JsonSpanNode> scan_json_spans(std::string_view text);

// The value of a configuration text after comments and trailing commas are
// taken out; "Invalid JSON configuration: " and the parser's message when it
// does not parse.
Result<json::Value> parse_json_config_text(std::string_view text);

// The text with the value at `path` set to the compact JSON of `value`: an
// existing value's bytes are replaced; a missing member is inserted (after
// the last member as ", " + member, or right after "{") holding the rest of
// the path as nested one-member objects. A value on the path that is not an
// object fails with "Configuration {walked path joined by "."} must be an
// object". The result must parse again.
Result<std::string> json_text_set(std::string_view text, const std::vector<std::string>& path,
                                  const json::Value& value);

// The dotted form of a path for the must-be-an-object messages.
std::string dotted_path(const std::vector<std::string>& path, std::size_t count);

}  // namespace orvex::mcp
