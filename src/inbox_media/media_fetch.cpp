/*
 * Downloads the media behind an inbox address and returns its bytes. The address is parsed and
 * checked first; usage_request then carries the transfer, with callbacks from here that supply the
 * headers for an address and the target of a redirect. The callbacks share the token and a refusal
 * text with the calling function, which uses the latter to choose the error message. An answer
 * that arrives is judged by status, type, size and emptiness, in that order.
 */
#include "inbox_media/media_fetch.h"

#include <memory>

#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "git/gh_runner.h"
#include "inbox_media/media_url.h"
#include "rate_limits/usage_http.h"

namespace orvex::inbox_media {

namespace {

constexpr std::string_view kHostNotAllowed = "That media host is not allowed";

// Parameters after ";" are dropped first, so "Text/HTML; charset=utf-8" is compared as
// "text/html". This is a deny-list: a missing or unfamiliar type passes.
bool refused_type(const std::string& content_type) {
  std::string type = ascii_lower(std::string(trim_whitespace(std::string_view(content_type).substr(0, content_type.find(';')))));
  return type.rfind("text/html", 0) == 0 || type.rfind("text/javascript", 0) == 0 || type == "application/xhtml+xml" ||
         type == "application/javascript";
}

// 26,214,400 / 1,048,576 gives the 25 shown in the message.
std::string size_message() { return "Media is too large to preview (maximum " + std::to_string(kMaxMediaBytes / 1'048'576) + " MB)."; }

}  // namespace

// Each failure ends in an empty optional rather than an error, so a fetch can go on without a
// token.
std::optional<std::string> github_token(std::chrono::milliseconds timeout) {
  auto home = resolve_home_dir();
  if (!home || !git::find_gh()) return std::nullopt;
  auto out = git::gh_command_output(*home, {"auth", "token"}, false, timeout);
  if (!out.ok()) return std::nullopt;
  std::string token(trim_whitespace(utf8_lossy(out.value())));
  if (token.empty()) return std::nullopt;
  return token;
}

Result<std::string> inbox_media_fetch(std::string_view text) {
  MediaUrl first = TRY(parse_media_url(text));
  if (!is_allowed_media_host(first)) return make_error(std::string(kHostNotAllowed));
  // gh is asked only when the first address is on GitHub's web host. A fetch that starts on
  // another host carries no token, even if it is redirected to GitHub later.
  std::optional<std::string> token = is_github_web_host(first.host) ? github_token() : std::nullopt;

  auto endpoints = rate_limits::usage_endpoints();
  rate_limits::UsageRequest request;
  request.url = first.url;
  request.headers = {{"Accept", "image/*,video/*,*/*;q=0.1"}, {"User-Agent", "Orvex"}};
  // The token is kept out of the request's fixed headers. hop_check adds it according to the host,
  // so an address on a storage bucket gets none.
  request.credential_headers = {};
  // Five requests are the first one plus four redirects.
  request.max_redirects = kMaxMediaRequests - 1;
  request.timeout = std::chrono::seconds(20);
  request.timeout_per_hop = true;
  request.body_limit = kMaxMediaBytes;
  request.connect_to = endpoints.connect_to;
  request.too_many_redirects = "Too many media redirects";
  request.body_failed = "Could not read media";
  // The checks' own refusals are told apart from the transport's failures.
  std::optional<std::string> refusal;
  // Judges the address it is given, not the first one, since a redirect may have changed the host.
  // Assigning refusal inside make_error both records the text and passes it on.
  request.hop_check = [&](const std::string& url) -> Result<std::vector<std::pair<std::string, std::string>>> {
    auto hop = parse_media_url(url);
    if (!hop.ok()) return make_error(*(refusal = hop.error()));
    if (!is_allowed_media_host(hop.value())) return make_error(*(refusal = std::string(kHostNotAllowed)));
    std::vector<std::pair<std::string, std::string>> own;
    if (token && is_github_web_host(hop.value().host)) own.emplace_back("Authorization", "Bearer " + *token);
    return own;
  };
  request.redirect_target = [&](const std::string& url, const std::string& location) -> Result<std::string> {
    auto current = TRY(parse_media_url(url));
    auto next = media_redirect_target(current, location);
    if (!next.ok()) return make_error(*(refusal = next.error()));
    return next.value().url;
  };
  auto answer = rate_limits::usage_request(request, endpoints.ca_bundle);
  // A recorded refusal wins, then the two texts set in the request pass unchanged. Other transport
  // errors are replaced by a general message, so their details don't reach the caller.
  if (!answer.ok()) {
    if (refusal) return make_error(*refusal);
    if (answer.error() == request.too_many_redirects || answer.error() == request.body_failed)
      return make_error(answer.error());
    return make_error("Could not fetch media");
  }
  auto response = std::move(answer).value();
  // Tested before the type so that an HTML error page with status 404 is reported by its status
  // and not as the wrong kind of media.
  if (response.status < 200 || response.status > 299) return make_error("Media request failed (" + std::to_string(response.status) + ")");
  if (refused_type(response.content_type)) return make_error("That URL is not image or video media");
  if (response.too_large) return make_error(size_message());
  if (response.body.empty()) return make_error("Media response was empty");
  return std::move(response.body);
}

using namespace orvex::commands;

ORVEX_COMMAND(fetch_inbox_media, blocking, params(arg<std::string>("url")), [](std::string url) -> Result<Bytes> {
  return Bytes{TRY(inbox_media_fetch(url))};
});

}  // namespace orvex::inbox_media
