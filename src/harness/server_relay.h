// The relay to an agent tool's own local HTTP server (OpenCode's "serve"):
// a free loopback port, single requests, and server-sent event streams whose
// events reach the windows as "harness-sse" and whose end as one
// "harness-sse-end". Only 127.0.0.1 and localhost over plain HTTP are
// reached; redirects are never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "framework/events.h"
#include "harness/harness_host.h"
#include "json/record.h"

namespace orvex::harness {

inline constexpr const char* kLocalOnly = "OpenCode HTTP is limited to localhost";
inline constexpr const char* kMethodInvalid =
    "OpenCode HTTP method is not valid: it must be 1 to 32 letters, digits or !#$%&'*+-.^_`|~";
inline constexpr std::size_t kMaxResponseBody = 10 * 1024 * 1024;
// The longest event-stream line (and event) the reader keeps; a longer one
// ends the stream with an error.
inline constexpr std::size_t kMaxEventLine = 16 * 1024 * 1024;
// The longest request time-out handed to libcurl; longer ones are clamped.
inline constexpr std::uint64_t kMaxTimeoutMs = 0x7FFFFFFF;

Status require_local_http_url(std::string_view url);

struct HarnessHttpRequest {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // in the caller's order
  std::optional<std::string> body;
  std::optional<std::uint64_t> timeout_ms;  // 0 counts as 1; none is 30,000
};

// True for an HTTP method token: 1 to 32 of letters, digits and
// !#$%&'*+-.^_`|~ (nothing that could end the request line).
bool is_http_method_token(std::string_view method);

// The request's time-out in milliseconds: 30,000 when none, at least 1, at
// most kMaxTimeoutMs.
long request_timeout_ms(std::optional<std::uint64_t> timeout_ms);

struct HarnessHttpResponse {
  std::uint16_t status = 0;
  std::string body;
};
ORVEX_JSON_RECORD(HarnessHttpResponse, json::field("status", &HarnessHttpResponse::status),
                  json::field("body", &HarnessHttpResponse::body));

// One request; an error status is a result. Errors: the local-only text,
// kMethodInvalid (before any connection is made),
// "OpenCode HTTP failed: {error}", "Failed to read OpenCode response: {error}".
Result<HarnessHttpResponse> opencode_http_request(const HarnessHttpRequest& request);

// Opens the session's event stream (closing an older one) and starts its
// reader thread.
Status open_sse_stream(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                       const std::string& session_id, const std::string& url,
                       std::vector<std::pair<std::string, std::string>> headers);

// A free TCP port on 127.0.0.1 at this moment.
Result<std::uint16_t> find_free_local_port();

// Server-sent event parsing: one line at a time (line break removed); an
// event's data text when the line completes one.
class SseParser {
 public:
  std::optional<std::string> line(std::string_view line);
  // Bytes of the event gathered so far.
  std::size_t pending() const { return data_.size(); }

 private:
  std::string data_;
};

}  // namespace orvex::harness
