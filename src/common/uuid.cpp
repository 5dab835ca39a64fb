/*
 * Draws sixteen bytes from std::random_device, marks them as a version-4 UUID and writes them as
 * hyphenated hex.
 */
#include "common/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace orvex {

std::string new_uuid_v4() {
  std::random_device rd;
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t v = rd();
    for (std::size_t j = 0; j < 4; ++j) b[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  // Byte 6 keeps its low four bits under version 4, so 0xAB becomes 0x4B; byte 8 gets the variant
  // bits, so 0xFF becomes 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

}  // namespace orvex
