/*
 * Edits JSON text by byte offsets so that comments and layout survive. scan_json_spans builds a
 * tree of spans with Scanner, and json_text_set walks that tree along a path and splices new bytes
 * in at one place. The scan checks structure only loosely; parse_json_config_text does the strict
 * check before the walk and again on the result. Spans are offsets into the scanned text, so once
 * that text changes it must be scanned again.
 */
#include "mcp/controls/json_text_edit.h"

#include <algorithm>

#include "json/jsonc.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::mcp {
namespace {

bool space_byte(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::size_t skip_json_space(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    if (space_byte(t[i])) {
      ++i;
    } else if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '/') {
      std::size_t end = t.find('\n', i + 2);
      i = end == std::string_view::npos ? t.size() : end + 1;
    } else if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      std::size_t end = t.find("*/", i + 2);
      i = end == std::string_view::npos ? t.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

namespace {

// A string starting at its quote `i`: the offset past its closing quote and
// the decoded text.
Result<std::size_t> scan_json_string(std::string_view t, std::size_t i, std::string* decoded) {
  // A backslash takes the byte after it along, so an escaped quote does not end the string. If the
  // text ends on a backslash, j passes the end and the string counts as unclosed.
  std::size_t j = i + 1;
  while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
  if (j >= t.size()) return make_error("Unclosed JSON string");
  if (decoded) {
    auto value = json::parse(t.substr(i, j + 1 - i));
    if (!value.ok() || !value->is_string()) return make_error("Invalid JSON value");
    *decoded = value->as_string();
  }
  return j + 1;
}

class Scanner {
 public:
  explicit Scanner(std::string_view t) : t_(t) {}

  // Reads one value from i and leaves i just past it, calling itself for members and elements.
  // Depth counts from 0 at the root; beyond 512 the scan fails, which bounds the recursion.
  Result<JsonSpanNode> value(std::size_t& i, int depth) {
    i = skip_json_space(t_, i);
    if (i >= t_.size()) return make_error("Missing JSON value");
    if (depth > 512) return make_error("Invalid JSON value");
    JsonSpanNode node;
    node.start = i;
    char c = t_[i];
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++i;
      i = skip_json_space(t_, i);
      while (true) {
        // Tested at the top of each round, so it serves an empty container, the plain end and a
        // closing bracket after a trailing comma.
        if (i < t_.size() && t_[i] == close) {
          ++i;
          break;
        }
        if (c == '{') {
          if (i >= t_.size() || t_[i] != '"') return make_error("Expected JSON property name");
          JsonSpanMember member;
          i = TRY(scan_json_string(t_, i, &member.key));
          for (const auto& m : node.members)
            if (m.key == member.key) return make_error("Duplicate JSON property; fix the config before toggling");
          i = skip_json_space(t_, i);
          if (i >= t_.size() || t_[i] != ':') return make_error("Expected JSON colon");
          ++i;
          member.value = TRY(value(i, depth + 1));
          node.members.push_back(std::move(member));
        } else {
          node.elements.push_back(TRY(value(i, depth + 1)));
        }
        i = skip_json_space(t_, i);
        if (i < t_.size() && t_[i] == ',') {
          i = skip_json_space(t_, i + 1);
          continue;
        }
        if (i < t_.size() && t_[i] == close) continue;
        return make_error("Expected JSON comma");
      }
    } else if (c == '"') {
      i = TRY(scan_json_string(t_, i, nullptr));
    } else {
      while (i < t_.size() && !space_byte(t_[i]) && t_[i] != ',' && t_[i] != '/' && t_[i] != ']' && t_[i] != '}') ++i;
      // Nothing was consumed, as with the comma in [,].
      if (i == node.start) return make_error("Invalid JSON value");
    }
    node.end = i;
    return node;
  }

 private:
  std::string_view t_;
};

}  // namespace

const JsonSpanNode* JsonSpanNode::member(std::string_view key) const {
  for (const auto& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

Result<JsonSpanNode> scan_json_spans(std::string_view text) {
  std::size_t i = 0;
  return Scanner(text).value(i, 0);
}

Result<json::Value> parse_json_config_text(std::string_view text) {
  auto value = json::parse(json::strip_json_comments(text));
  if (!value.ok()) return make_error("Invalid JSON configuration: " + value.error());
  return value;
}

std::string dotted_path(const std::vector<std::string>& path, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count && k < path.size(); ++k) {
    if (k) out += '.';
    out += path[k];
  }
  return out;
}

Result<std::string> json_text_set(std::string_view text, const std::vector<std::string>& path,
                                  const json::Value& value) {
  TRY(parse_json_config_text(text));
  JsonSpanNode root = TRY(scan_json_spans(text));
  const JsonSpanNode* node = &root;
  std::string out;
  for (std::size_t k = 0; k <= path.size(); ++k) {
    // The whole path exists, or is empty, in which case the root itself is replaced.
    if (k == path.size()) {
      out = std::string(text.substr(0, node->start)) + json::to_text(value) + std::string(text.substr(node->end));
      break;
    }
    if (!node->is_object(text)) return make_error("Configuration " + dotted_path(path, k) + " must be an object");
    if (const JsonSpanNode* next = node->member(path[k])) {
      node = next;
      continue;
    }
    // The missing levels as nested one-member objects: {"a": {"b": value}}.
    std::string member = json::to_text(value);
    // Builds from the innermost key outwards. For path b, c and value true, r = 1 gives {"c":
    // true} and r = 0 gives "b": {"c": true}, so {"a": 1} ends as {"a": 1, "b": {"c": true}}.
    for (std::size_t r = path.size(); r-- > k;) {
      std::string key;
      json::append_quoted(key, path[r]);
      member = r == k ? key + ": " + member : "{" + key + ": " + member + "}";
    }
    // Right after the last value, so a trailing comma stays behind the new member: {"a": 1,}
    // becomes {"a": 1, "b": 2,}.
    std::size_t at = node->members.empty() ? node->start + 1 : node->members.back().value.end;
    if (!node->members.empty()) member = ", " + member;
    out = std::string(text.substr(0, at)) + member + std::string(text.substr(at));
    break;
  }
  TRY(parse_json_config_text(out));
  return out;
}

}  // namespace orvex::mcp
