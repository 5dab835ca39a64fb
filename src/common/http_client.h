// A general HTTP(S) client over libcurl: a fresh handle and connection per
// request unless the request asks for the shared connections, an overall time-out
// (connecting and reading included), no redirects unless asked for, reply
// headers and a capped body. A request that got no reply
// fails with the client's own text; a reply of any status is a value, so
// callers tell "no answer" apart from an error status.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvex::http {

inline constexpr std::size_t kDefaultBodyLimit = 10'485'760;

struct Request {
  std::string method = "GET";
  std::string url;  // "http://" or "https://"; other schemes are refused
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::optional<std::string> body;
  std::chrono::milliseconds timeout = std::chrono::seconds(20);
  std::optional<std::chrono::milliseconds> connect_timeout;  // libcurl's own when unset
  bool follow_redirects = false;
  std::size_t body_limit = kDefaultBodyLimit;
  // A file of certificate authorities trusted in place of the system's.
  std::optional<std::string> ca_bundle;
  // "host:port:address" entries: connect to that address for that host and
  // port instead of resolving the name again.
  std::vector<std::string> pinned_addresses;
  // Off: no proxy is used, whatever the environment says.
  bool use_proxy = true;
  // The transfer ends as soon as a 2xx reply declares (Content-Length) or
  // delivers more than body_limit; the reply is then too_large.
  bool stop_over_limit = false;
  // A reply whose body broke off while being read is a value with
  // body_broken set, not an error.
  bool report_broken_body = false;
  // On: the request runs on the client's shared connections. Its connection
  // stays open after the reply for later requests with the same origin and
  // connection settings; requests made while the origin's first connection
  // is still being set up wait for it, and on an HTTP/2 origin (offered by
  // ALPN) all of them go as streams of that one connection, so parallel
  // requests cost one TLS handshake. An HTTP/1.1 origin gets at most
  // kKeptPerOrigin connections at once; more requests wait for a free one.
  // Only a GET without a body goes on a connection used before (other
  // requests open a fresh one, which is kept afterwards, so none is ever
  // sent twice); a GET that finds its reused connection closed by the server
  // (no reply at all) is sent once more on a new connection. None stays open
  // longer than kKeptIdleLimit unused. A request with pinned addresses runs
  // on its own connection (the shared name cache would carry the pins to
  // other requests).
  bool reuse_connection = false;
};

inline constexpr std::size_t kKeptPerOrigin = 8;
inline constexpr std::chrono::seconds kKeptIdleLimit{60};

struct Response {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final reply, in arrival order
  std::string body;        // raw bytes, at most body_limit
  bool too_large = false;  // the body went past the limit (body then empty)
  bool body_broken = false;  // see Request::report_broken_body

  // The first header of that name, ASCII case ignored.
  std::optional<std::string> header(std::string_view name) const;
};

Result<Response> send(const Request& request);

// Closes every connection kept for reuse once the requests in flight have
// ended (the next request opens its own).
void close_kept_connections();

// An absolute URL as libcurl's URL parser reads it: the whole URL in its
// normal form, its scheme and host lower-cased.
struct ParsedUrl {
  std::string url, scheme, host;
};
std::optional<ParsedUrl> parse_url(const std::string& text);
// `reference` (absolute or relative, as in a Location header) resolved
// against the absolute `base`.
std::optional<ParsedUrl> resolve_url(const std::string& base, const std::string& reference);

// A GET with the given time-out whose reply must have a status below 400;
// "HTTP status {code}" otherwise.
Result<Response> get_ok(const std::string& url, std::chrono::milliseconds timeout,
                        std::size_t body_limit = kDefaultBodyLimit);

}  // namespace orvex::http
