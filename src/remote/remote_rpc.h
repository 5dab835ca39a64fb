// One call to a machine's host agent: POST {endpoint}/rpc with a bearer
// token and the body {environmentId, method, params, version: 1}, answered
// by one JSON object holding `result` or an `error` text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace orvex::remote {

inline constexpr std::string_view kMachineUnreachable =
    "Machine is unreachable. Check the host and SSH tunnel, then reconnect.";
inline constexpr std::string_view kRequestIncomplete = "The host request did not complete. Retry to confirm its result.";
inline constexpr std::string_view kInvalidHostResponse = "Invalid host response";
inline constexpr std::size_t kHostReplyLimit = 16 * 1024 * 1024;

// Where a host agent answers: its base URL ("https://host:port"), or for an
// SSH forward "http://localhost" with the forward's Unix socket, which the
// connection then goes through instead of the URL's host.
struct HostEndpoint {
  std::string url;
  std::string unix_socket;
  bool operator==(const HostEndpoint&) const = default;
};

// Blocks for at most 30 s (5 s of it to connect); no redirects followed, no
// connection kept. The reply's `result` value, or the failure's text.
Result<json::Value> remote_rpc_call(const HostEndpoint& endpoint, const std::string& token,
                                    const std::optional<std::string>& environment_id, const std::string& method,
                                    const json::Value& params);

// The request body, keys in alphabetical order.
std::string remote_rpc_body(const std::optional<std::string>& environment_id, const std::string& method,
                            const json::Value& params);

}  // namespace orvex::remote
