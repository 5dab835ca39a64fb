// Checking minisign signatures (Ed25519, plain or over the BLAKE2b-512 hash
// of the file) against a public key: the one verifier of every downloaded
// package before it may replace anything.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::framework {

// `public_key`: the key's base64 line, or the whole key file.
// `signature`: the signature file's text, or that text in base64 (as a
// release feed carries it). Ok only when the signature was made with this key
// over exactly these bytes and its trusted comment is signed too.
Status minisign_verify(std::string_view public_key, std::string_view signature, const std::filesystem::path& file);

}  // namespace orvex::framework
