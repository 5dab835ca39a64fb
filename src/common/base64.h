// Standard base64 with "=" padding (RFC 4648 section 4).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex {

std::string base64_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`.
void base64_encode_append(std::string_view bytes, std::string& out);
// Strict padded standard base64: canonical "=" padding and zero spare bits
// in the final symbol. The failures: "Invalid symbol {byte}, offset {i}.",
// "Invalid input length: {n}", "Invalid last symbol {byte}, offset {i}.",
// "Invalid padding" ({byte} in decimal, {i} counted from 0).
Result<std::string> base64_decode(std::string_view text);
// URL-safe base64 ("-" and "_") without padding.
std::string base64url_encode(std::string_view bytes);
// Its decoding; nothing for a padding
// character, another character, a length of 1 mod 4 or non-zero trailing bits.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace orvex
