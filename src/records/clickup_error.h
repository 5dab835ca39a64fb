// The failure value of the ClickUp commands: an object whose `kind` tells
// the front end what went wrong, so that it can word the failure itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace orvex::records {

struct ClickUpError {
  enum class Kind { notConnected, auth, forbidden, notFound, rateLimited, invalid, server, network };
  Kind kind = Kind::network;
  std::uint64_t retry_after_seconds = 0;  // rateLimited only
  std::string message;                    // invalid only

  static ClickUpError not_connected() { return {Kind::notConnected}; }
  static ClickUpError server() { return {Kind::server}; }
  // The background work ended abnormally or was cancelled.
  static ClickUpError job_failed() { return {Kind::server}; }
  static ClickUpError network() { return {Kind::network}; }
  static ClickUpError invalid(std::string message) { return {Kind::invalid, 0, std::move(message)}; }
  static ClickUpError rate_limited(std::uint64_t seconds) { return {Kind::rateLimited, seconds, {}}; }

  // {"kind":…} with the variant's own keys; written as text its keys come out
  // in ascending order, `kind` first.
  json::Value to_value() const;
};

// "notConnected", "auth", ...
std::string_view clickup_error_kind_name(ClickUpError::Kind kind);

inline constexpr std::string_view kClickUpRejected = "ClickUp rejected the request.";

// Seconds to wait after a 429 reply: the "X-RateLimit-Reset" header (Unix
// seconds) minus now, at least 1; 60 when the header is missing or not a
// whole number (one leading '+' allowed) or overflows.
std::uint64_t clickup_retry_after(std::optional<std::string_view> reset_header, std::int64_t now_seconds);

// The error for a reply with a failing HTTP status; `error_text` is ClickUp's
// own error text from the reply body, if any.
ClickUpError clickup_error_for_status(int status, std::optional<std::string_view> error_text,
                                      std::optional<std::string_view> reset_header,
                                      std::int64_t now_seconds);

}  // namespace orvex::records
