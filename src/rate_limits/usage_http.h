// The one HTTP client of the usage meters: HTTPS only, an overall time-out,
// redirects followed by hand so that a credential never leaves the host it
// was meant for, and a capped body. Where each meter's service lives, and
// which certificate authorities are trusted, are settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvex::rate_limits {

// The services' origins ("https://host[:port]") and an optional CA bundle
// file; read from "usage-endpoints.json" in the application-data folder on
// every call, each key optional (defaults: the public services and the
// system's certificate store).
struct UsageEndpoints {
  std::string claude;        // "claude": Anthropic's OAuth usage endpoint
  std::string opencode_go;   // "opencodeGo"
  std::string devin;         // "devin": used when Devin's credentials name no server
  std::string chatgpt;       // "chatgpt": ChatGPT's usage endpoint (Pi's Codex sign-in)
  std::string command_code;  // "commandCode"
  std::string npm_registry;  // "npmRegistry": where the agent tools' latest versions are read
  std::optional<std::string> ca_bundle;  // "caBundle"
  // "connectTo": libcurl's connect-to entries ("host:port:address:port"),
  // for tests that put public hosts on loopback servers.
  std::vector<std::string> connect_to;
};
UsageEndpoints usage_endpoints();

inline constexpr std::size_t kUsageBodyLimit = 10'485'760;

struct UsageRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::optional<std::string> body;
  // Headers and body that carry a credential: dropped, or the request
  // refused, on a redirect to another origin.
  std::vector<std::string> credential_headers = {"Authorization"};
  bool body_is_credential = false;
  int max_redirects = 5;
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  std::size_t body_limit = kUsageBodyLimit;
  // The time-out counts per request rather than for all hops together.
  bool timeout_per_hop = false;
  std::vector<std::string> connect_to;
  // Checks every hop before it is sent and gives the headers of that hop
  // alone (a credential meant for one host); an error ends the request.
  std::function<Result<std::vector<std::pair<std::string, std::string>>>(const std::string& url)> hop_check;
  // Turns a redirect's raw Location into the next address, or refuses it;
  // without one the client's own rules apply (HTTPS only).
  std::function<Result<std::string>(const std::string& url, const std::string& location)> redirect_target;
  // The error text of a followed redirect past max_redirects.
  std::string too_many_redirects;
  // The error text when the transfer fails once the answer's head has
  // arrived (the connection ends before the body is whole); empty: the
  // client's own description.
  std::string body_failed;
};

struct UsageResponse {
  std::uint16_t status = 0;
  std::string body;        // raw bytes, at most body_limit
  bool too_large = false;  // the body, or its declared length, went past the limit (body then empty)
  std::string content_type;  // as sent, empty when none
};

// The final answer, or the client's description of why none came.
Result<UsageResponse> usage_request(const UsageRequest& request, const std::optional<std::string>& ca_bundle);

// The body as a meter answers it: empty when too large, invalid UTF-8
// replaced.
std::string usage_body_text(const UsageResponse& response);

}  // namespace orvex::rate_limits
