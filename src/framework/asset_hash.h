// The hash shared by the build-time asset table generator and the run-time
// lookup: FNV-1a over the path, mixed with a seed.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::framework {

constexpr uint32_t asset_hash(std::string_view s, uint32_t seed) {
  uint32_t h = 2166136261u ^ (seed * 0x9e3779b9u);
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

}  // namespace orvex::framework
