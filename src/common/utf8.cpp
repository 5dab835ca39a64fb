#include "common/utf8.h"

#include <cstdint>

namespace orvex {

namespace {

// Length of the valid sequence starting at i, or 0 when the byte there starts
// no valid sequence.
std::size_t valid_sequence_length(std::string_view in, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(in[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > in.size()) return 0;
  if (len == 1) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) return 0;
  uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
  static const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t len = valid_sequence_length(in, i);
    if (len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    std::size_t len = valid_sequence_length(in, i);
    if (!len) return false;
    i += len;
  }
  return true;
}

}  // namespace orvex
