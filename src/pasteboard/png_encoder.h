// PNG encoding of RGBA pixels (8 bits a channel, not interlaced) with libpng,
// tuned for speed: clipboard images are encoded while the user waits.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace orvex::pasteboard {

// `rgba` holds width × height × 4 bytes. The failure is libpng's text.
Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height, const std::string& rgba);
// The same for `rgb` of width × height × 3 bytes (no alpha channel).
Result<std::string> encode_png_rgb(std::uint32_t width, std::uint32_t height, const std::string& rgb);

}  // namespace orvex::pasteboard
