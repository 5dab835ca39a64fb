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
inline constexpr std::size_t kMaxResponseBody = 10 * 1024 * 1024;

Status require_local_http_url(std::string_view url);

struct HarnessHttpRequest {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // in the caller's order
  std::optional<std::string> body;
  std::optional<std::uint64_t> timeout_ms;  // 0 counts as 1; none is 30,000
};

struct HarnessHttpResponse {
  std::uint16_t status = 0;
  std::string body;
};
ORVEX_JSON_RECORD(HarnessHttpResponse, json::field("status", &HarnessHttpResponse::status),
                  json::field("body", &HarnessHttpResponse::body));

// One request; an error status is a result. Errors: the local-only text,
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

 private:
  std::string data_;
};

}  // namespace orvex::harness
