#include "browser_view/id_chars.h"

#include <algorithm>

namespace orvex::browser_view {

bool has_non_id_char(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  });
}

}  // namespace orvex::browser_view
