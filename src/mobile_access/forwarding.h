// Forwarding the phone's window methods: the request goes, as
// "orvex-mobile-request", to the one workspace window whose catalog lists
// its item best, and the phone gets that window's `mobile_reply`.
#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "mobile_access/request_router.h"

namespace orvex::mobile_access {

inline constexpr std::size_t kMaxPendingRequests = 16;

// The params key that names a window method's item, and whether it is a
// project (else a conversation); nothing for a method outside the 34.
struct RoutingKey {
  std::string key;
  bool by_project = false;
};
std::optional<RoutingKey> window_routing_key(std::string_view method, const json::Value& params);

// Sends the request to its window and waits for the answer (at most the
// host's `window_answer_wait`).
asio::awaitable<Result<json::Value>> forward_to_window(MobileCall call);

// The session id "session.start" gets: a UUID from the first 16 bytes of
// SHA-256("orvex-mobile/session:" + commandId), version 8, RFC 4122 variant.
std::string mobile_session_id_for_command(std::string_view command_id);

}  // namespace orvex::mobile_access
