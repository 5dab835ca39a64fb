// The system's credential store: secrets kept in the Secret Service (the
// desktop keyring) under the program's name and an entry name. There is no
// fallback: without a Secret Service every call fails with a clear message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::platform {

inline constexpr std::string_view kNoSecretService =
    "The system keyring (Secret Service) is not available";

// Stores `secret` (text) under `entry`, replacing an earlier one.
Status secret_store(std::string_view entry, std::string_view label, std::string_view secret);
// The secret under `entry`; nullopt when none is stored.
Result<std::optional<std::string>> secret_lookup(std::string_view entry);
Status secret_clear(std::string_view entry);

// Entries in the layout other programs' keyrings use (schema
// "org.freedesktop.Secret.Generic", attributes `service`, `username`,
// `target` "default" and `application` "rust-keyring"), so that both see the
// same secrets.
Status shared_secret_store(std::string_view service, std::string_view username, std::string_view secret);
Result<std::optional<std::string>> shared_secret_lookup(std::string_view service, std::string_view username);
Status shared_secret_clear(std::string_view service, std::string_view username);

}  // namespace orvex::platform
