// The aside endpoint's protocol: GET /v1/models and POST
// /v1/chat/completions behind the Bearer key, each chat relayed to the
// attached window and its answer sent back as JSON or as an event stream.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "aside_link/aside_link.h"
#include "aside_link/http_connection.h"

namespace orvex::aside_link {

inline constexpr std::size_t kMaxChatBytes = 16u << 20;

// Serves the one request of a new connection on `fd` (which it owns).
void serve_connection(const std::shared_ptr<BreakableLock<AsideLinkState>>& shared, framework::EventEmitter& events,
                      int fd);

// The checks of a request head, apart for tests.
bool aside_authorized(const HttpRequest& request, const std::string& key);
std::optional<std::string> aside_session_affinity(const HttpRequest& request);
std::string aside_error_body(std::string_view message);

}  // namespace orvex::aside_link
