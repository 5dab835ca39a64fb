#include "json/jsonc.h"

namespace orvex::json {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string strip_json_comments(std::string_view text) {
  // Both callbacks return true on every path, so the optional holds a value and can be
  // dereferenced.
  std::string uncommented = *copy_json_outside_strings(text, [](std::string_view text, std::size_t& i, std::string& out) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      std::size_t end = text.find('\n', i + 2);
      out += '\n';
      i = end == std::string_view::npos ? text.size() : end;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t close = text.size() >= i + 3 ? text.find("*/", i + 2) : std::string_view::npos;
      // Stops on the closing slash; the loop's own ++i steps past it.
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      out += text[i];
    }
    return true;
  });
  return *copy_json_outside_strings(uncommented, [](std::string_view t, std::size_t& i, std::string& out) {
    if (t[i] == ',') {
      std::size_t j = i + 1;
      while (j < t.size() && blank(t[j])) ++j;
      if (j < t.size() && (t[j] == ']' || t[j] == '}')) return true;
    }
    out += t[i];
    return true;
  });
}

}  // namespace orvex::json
