// The zen window's geometry, passed to and returned from the zen window
// commands and kept by the front end between calls.
#pragma once

#include <cstdint>

#include "json/record.h"

namespace orvex::records {

// An outer window rectangle in physical screen pixels.
struct ZenBounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ZenBounds&) const = default;
};
ORVEX_JSON_RECORD(ZenBounds,
    json::field("x", &ZenBounds::x),
    json::field("y", &ZenBounds::y),
    json::field("width", &ZenBounds::width),
    json::field("height", &ZenBounds::height));

// The window's state before zen mode, restored when it ends.
struct ZenRestore {
  ZenBounds bounds;
  bool maximized = false;
};
ORVEX_JSON_RECORD(ZenRestore, json::field("bounds", &ZenRestore::bounds), json::field("maximized", &ZenRestore::maximized));

}  // namespace orvex::records
