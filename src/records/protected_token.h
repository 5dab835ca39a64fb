// Access tokens kept in the program's own settings files are stored
// protected: AES-256-GCM under a per-user key kept in the Secret Service,
// written as base64 of a fixed header, the nonce and the sealed bytes.
//
// Reading a stored value: without the header it is an older plain token (to
// be written back protected at the next save); with the header it must
// decrypt, else reading fails and the value is never used as a token.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::records {

struct StoredToken {
  std::string plain;
  bool was_plain = false;  // the file held it unprotected: save again
};

// The protected form of `plain`; makes the key on first use.
Result<std::string> protect_token(std::string_view plain);
Result<StoredToken> unprotect_token(std::string_view stored);

inline constexpr std::string_view kTokenKeyEntry = "token-protection-key";
inline constexpr std::string_view kTokenUnreadable =
    "A saved access token could not be decrypted with this user's key";

}  // namespace orvex::records
