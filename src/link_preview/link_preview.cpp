/*
 * Fetches a web page and builds a preview from it, with images as inline data URLs.
 * link_preview_fetch validates the URL, loads the page through link_preview_http_get, reads its
 * metadata and then loads the image and icon through the same function. For each hop, that
 * function calls check_target, which judges the host and picks an address, and pins the connection
 * to that address. The check must come before each request and its address must be the one used; a
 * second name lookup could give a different answer. Nothing is shared between calls.
 */
#include "link_preview/link_preview.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/command.h"
#include "common/base64.h"
#include "common/http_client.h"
#include "common/utf8.h"
#include "link_preview/page_reader.h"

namespace orvex::link_preview {
namespace {

constexpr std::string_view kUserAgent = "Mozilla/5.0 (compatible; Orvex-LinkPreview/1.0)";
constexpr std::string_view kPageAccept = "text/html,application/xhtml+xml;q=0.9";
constexpr std::string_view kImageAccept = "image/*";
constexpr std::string_view kIconAccept = "image/*,*/*;q=0.1";

// ---- addresses ----

bool public_v4(const std::array<unsigned char, 4>& a) {
  const unsigned b0 = a[0], b1 = a[1], b2 = a[2];
  // A first octet of 224 or more covers multicast and the reserved block above it, the broadcast
  // address included.
  if (b0 == 0 || b0 == 10 || b0 == 127 || b0 >= 224) return false;
  if (b0 == 100 && b1 >= 64 && b1 <= 127) return false;
  if ((b0 == 169 && b1 == 254) || (b0 == 172 && b1 >= 16 && b1 <= 31) || (b0 == 192 && b1 == 168)) return false;
  if ((b0 == 192 && b1 == 0 && (b2 == 0 || b2 == 2)) || (b0 == 198 && b1 == 51 && b2 == 100) || (b0 == 203 && b1 == 0 && b2 == 113))
    return false;
  if (b0 == 198 && (b1 == 18 || b1 == 19)) return false;
  return true;
}

bool public_v6(const std::array<unsigned char, 16>& a) {
  bool zero80 = true;
  for (int i = 0; i < 10; ++i) zero80 = zero80 && a[i] == 0;
  // IPv4-compatible (including :: and ::1) and IPv4-mapped forms.
  if (zero80 && ((a[10] == 0 && a[11] == 0) || (a[10] == 0xFF && a[11] == 0xFF))) return public_v4({a[12], a[13], a[14], a[15]});
  if (a[0] == 0xFF) return false;                                                 // multicast ff00::/8
  if ((a[0] & 0xFE) == 0xFC) return false;                                        // unique local fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;                        // link-local fe80::/10
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return false;                        // site-local fec0::/10
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false;  // documentation 2001:db8::/32
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x00 && a[3] == 0x00) return false;  // Teredo 2001::/32
  bool nat64 = a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B;
  for (int i = 4; nat64 && i < 12; ++i) nat64 = a[i] == 0;
  if (nat64) return public_v4({a[12], a[13], a[14], a[15]});                    // NAT64 64:ff9b::/96
  if (a[0] == 0x20 && a[1] == 0x02) return public_v4({a[2], a[3], a[4], a[5]});  // 6to4 2002::/16
  return true;
}

std::string unbracket(std::string_view host);

// Loopback addresses, which the test switch lets through.
bool loopback(std::string_view address) {
  std::string text(address);
  std::array<unsigned char, 4> v4{};
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return v4[0] == 127;
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) != 1) return false;
  for (int i = 0; i < 10; ++i)
    if (v6[i] != 0) return false;
  if (v6[10] == 0xFF && v6[11] == 0xFF) return v6[12] == 127;
  return v6[10] == 0 && v6[11] == 0 && v6[12] == 0 && v6[13] == 0 && v6[14] == 0 && v6[15] == 1;
}

bool allowed(std::string_view address, const FetchLimits& limits) {
  return is_public_ip(address) || (limits.allow_local && loopback(address));
}

std::string unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// ---- URLs ----

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

// curl allocates the text, which must go back through curl_free. A part the URL lacks gives
// nullopt, and parse_url relies on that to detect a user or password.
std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// An IPv6 literal keeps its brackets in `host`; callers run it through unbracket before using it
// as an address.
struct Url {
  std::string full, scheme, host;
  bool has_user = false, has_password = false;
  std::optional<long> port;  // given or the scheme's default
};

// Parses `text` as an absolute URL, or as a reference resolved against `base`.
std::optional<Url> parse_url(const std::string& text, const std::string& base = {}) {
  UrlHandle u(curl_url(), curl_url_cleanup);
  if (!u) return std::nullopt;
  // Once the handle holds a URL, setting another one resolves it against the first. Without a
  // base, text that has no scheme is rejected.
  if (!base.empty() && curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // The flag lets schemes curl does not support parse as well, so that the callers' url_is_http
  // test decides, and a redirect to one can get its own message.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  Url url;
  url.scheme = ascii_lower(url_part(u.get(), CURLUPART_SCHEME).value_or(""));
  url.host = url_part(u.get(), CURLUPART_HOST).value_or("");
  url.has_user = url_part(u.get(), CURLUPART_USER).has_value();
  url.has_password = url_part(u.get(), CURLUPART_PASSWORD).has_value();
  if (auto port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    long value = std::strtol(port->c_str(), nullptr, 10);
    if (value > 0 && value <= 65535) url.port = value;
  }
  // Fragments never reach the server.
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  url.full = url_part(u.get(), CURLUPART_URL).value_or(text);
  return url;
}

bool url_is_http(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

// ---- the guarded request ----

struct Checked {
  Url url;
  std::string address;
};

// An address literal is judged directly, with no lookup. A name is first compared with the local
// names, then resolved, and every address found is judged. The result carries the parsed URL along
// with the address to connect to.
Result<Checked> check_target(const std::string& text, const FetchLimits& limits) {
  auto url = parse_url(text);
  if (!url || !url_is_http(*url) || url->has_user || url->has_password || url->host.empty())
    return make_error(std::string(kTargetInvalid));
  std::string host = unbracket(url->host);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (!allowed(host, limits)) return make_error(std::string(kPrivateRefused));
    return Checked{*url, host};
  }
  while (!host.empty() && host.back() == '.') host.pop_back();
  host = ascii_lower(host);
  auto ends_with = [&](std::string_view suffix) {
    return host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // Case and trailing dots are gone by now, so "LOCALHOST." is caught too. allow_local admits the
  // bare name only; names ending in ".localhost" stay refused.
  if ((host == "localhost" && !limits.allow_local) || ends_with(".localhost") || ends_with(".local"))
    return make_error(std::string(kLocalRefused));
  if (!url->port) return make_error(std::string(kNoPort));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string port = std::to_string(*url->port);
  // A host made only of dots is empty after the stripping above and must not reach getaddrinfo as
  // a name.
  if (host.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return make_error(std::string(kUnresolved));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(list, freeaddrinfo);
  std::vector<std::string> found;
  char buffer[INET6_ADDRSTRLEN];
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    const void* raw = nullptr;
    if (ai->ai_family == AF_INET) raw = &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
    else if (ai->ai_family == AF_INET6) raw = &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
    if (raw && inet_ntop(ai->ai_family, raw, buffer, sizeof buffer)) found.emplace_back(buffer);
  }
  if (found.empty()) return make_error(std::string(kPrivateRefused));
  for (const auto& address : found)
    if (!allowed(address, limits)) return make_error(std::string(kPrivateRefused));
  return Checked{*url, found.front()};
}

// Other 3xx statuses, such as 304, are not followed and end as a failed request in
// link_preview_http_get.
bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string data_url(std::string_view type, std::string_view bytes) {
  std::string out = "data:" + std::string(type) + ";base64,";
  base64_encode_append(bytes, out);
  return out;
}

// The GET rewrites its target on redirects, so it works on a copy. Any failure, or bytes that are
// no known image type, gives nullopt so that the caller can go on without an icon.
std::optional<std::string> fetch_icon(const std::string& url, const FetchLimits& limits) {
  std::string target = url;
  auto got = link_preview_http_get(target, kIconAccept, kIconBytes, limits);
  if (!got.ok()) return std::nullopt;
  auto type = sniff_image_type(got->content_type, got->body);
  if (!type) return std::nullopt;
  return data_url(*type, got->body);
}

std::optional<std::string> fetch_image(const std::string& url, const FetchLimits& limits) {
  std::string target = url;
  auto got = link_preview_http_get(target, kImageAccept, kImageBytes, limits);
  if (!got.ok()) return std::nullopt;
  auto type = sniff_image_type(got->content_type, got->body);
  // An ICO file is accepted as a site icon but not as a preview image.
  if (!type || *type == "image/x-icon") return std::nullopt;
  return data_url(*type, got->body);
}

// A reference resolved against the page URL, when it gives an http(s) URL.
std::optional<std::string> resolve_http(std::string_view reference, const std::string& base) {
  // On a page at /blog/post, "img/a.png" resolves to /blog/img/a.png on the same host, while an
  // absolute URL replaces the base. References with another scheme give nullopt.
  std::string trimmed(trim_whitespace(reference));
  auto url = parse_url(trimmed, base);
  if (!url || !url_is_http(*url)) return std::nullopt;
  return url->full;
}

std::string media_type(std::string_view content_type) {
  // Parameters are cut off, so "Text/HTML; charset=utf-8" becomes "text/html"; without a
  // semicolon, find gives npos and the whole text is kept.
  return ascii_lower(trim_whitespace(content_type.substr(0, content_type.find(';'))));
}

}  // namespace

bool is_public_ip(std::string_view address) {
  std::string text = unbracket(address);
  std::array<unsigned char, 4> v4{};
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return public_v4(v4);
  // inet_pton does not take a zone suffix, so "fe80::1%eth0" is cut to "fe80::1" and then judged
  // by its range.
  if (auto zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) return public_v6(v6);
  return false;
}

Result<std::string> link_preview_check_target(const std::string& url, const FetchLimits& limits) {
  return TRY(check_target(url, limits)).address;
}

std::optional<std::string> sniff_image_type(const std::optional<std::string>& content_type, std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.size() >= sig.size() && b.substr(0, sig.size()) == sig; };
  if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "image/webp";
  // The explicit length matters: built from a plain literal, the view would end at the first zero
  // byte, be empty and match any body.
  if (starts(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  if (content_type) {
    std::string type = media_type(*content_type);
    if (type == "image/x-icon" || type == "image/vnd.microsoft.icon") return "image/x-icon";
  }
  return std::nullopt;
}

Result<LinkPreviewResponse> link_preview_http_get(std::string& target, std::string_view accept, std::size_t byte_limit,
                                                  const FetchLimits& limits) {
  // Each pass is one request. A redirect changes `target` and loops, so the new URL goes through
  // the full check, its user and password test included, before anything is sent to it.
  for (int hops = 0;;) {
    Checked checked = TRY(check_target(target, limits));
    http::Request request;
    request.url = checked.url.full;
    request.headers = {{"Accept", std::string(accept)}, {"User-Agent", std::string(kUserAgent)}};
    request.timeout = limits.request_timeout;
    request.body_limit = byte_limit;
    // A proxy would look up the host name itself, and the pinned address would no longer decide
    // where the request goes.
    request.use_proxy = false;
    request.stop_over_limit = true;
    request.report_broken_body = true;
    const std::string& address = checked.address;
    std::string pinned = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    std::string host = unbracket(checked.url.host);
    // A pin reads host:port:address, with an IPv6 address in brackets so that its colons are not
    // confused with the separators.
    request.pinned_addresses.push_back(host + ":" + std::to_string(*checked.url.port) + ":" + pinned);
    std::string bare = host;
    while (!bare.empty() && bare.back() == '.') bare.pop_back();
    // A name with a trailing dot is pinned in both spellings, so that the entry is found under
    // either one.
    if (bare != host) request.pinned_addresses.push_back(bare + ":" + std::to_string(*checked.url.port) + ":" + pinned);
    auto sent = http::send(request);
    if (!sent.ok() || sent->status == 0) return make_error(std::string(kUnloaded));
    const http::Response& response = *sent;
    if (is_redirect(response.status)) {
      auto location = response.header("Location");
      if (!location) return make_error(std::string(kRedirectWithout));
      auto next = parse_url(*location, target);
      if (!next) return make_error(std::string(kRedirectInvalid));
      target = next->full;
      if (!url_is_http(*next)) return make_error(std::string(kRedirectNotHttp));
      // The count rises before the test: with a maximum of 5, five redirects are followed and the
      // sixth fails, which makes at most six requests.
      if (++hops > limits.max_redirects) return make_error(std::string(kTooManyRedirects));
      continue;
    }
    if (response.status < 200 || response.status > 299)
      return make_error("Link preview request failed (" + std::to_string(response.status) + ")");
    if (response.too_large) return make_error(std::string(kTooLarge));
    if (response.body_broken) return make_error(std::string(kUnreadable));
    return LinkPreviewResponse{target, response.body, response.header("Content-Type")};
  }
}

Result<records::LinkPreview> link_preview_fetch(const std::string& url, bool include_image, const FetchLimits& limits) {
  std::string target(trim_whitespace(url));
  if (target.empty() || target.size() > kMaxUrlBytes) return make_error(std::string(kUrlInvalid));
  // These are the same tests check_target makes. Doing them here gives a bad input URL its own
  // message, while the same fault in a redirect is reported as an invalid target.
  auto parsed = parse_url(target);
  if (!parsed || !url_is_http(*parsed) || parsed->has_user || parsed->has_password || parsed->host.empty())
    return make_error(std::string(kUrlInvalid));
  LinkPreviewResponse page = TRY(link_preview_http_get(target, kPageAccept, kPageBytes, limits));
  records::LinkPreview preview;
  if (page.content_type) {
    std::string type = media_type(*page.content_type);
    // Another type, such as a PDF, is no failure: the preview comes back empty and no icon is
    // requested. A page that declares no type is read as HTML.
    if (type != "text/html" && type != "application/xhtml+xml") return preview;
  }
  const std::string text = utf8_lossy(page.body);
  PageReading reading = read_page(text);
  preview.title = std::move(reading.title);
  preview.description = std::move(reading.description);
  preview.site_name = std::move(reading.site_name);
  if (include_image && reading.image_reference)
    if (auto image = resolve_http(*reading.image_reference, page.final_url)) preview.image_data_url = fetch_image(*image, limits);
  // References are resolved against the final URL, since redirects may have led to another host.
  // This fallback address is worked out before any icon request, and failing to build it fails the
  // whole preview.
  auto root_icon = parse_url("/favicon.ico", page.final_url);
  if (!root_icon) return make_error(std::string(kNoSiteIcon));
  if (reading.icon_link)
    if (auto icon = resolve_http(*reading.icon_link, page.final_url)) preview.favicon_data_url = fetch_icon(*icon, limits);
  // Tried when the page names no icon or the named one could not be loaded; if this fails as well,
  // the field stays empty.
  if (!preview.favicon_data_url) preview.favicon_data_url = fetch_icon(root_icon->full, limits);
  return preview;
}

using namespace commands;

ORVEX_COMMAND(fetch_link_preview, blocking, params(arg<std::string>("url"), arg<std::optional<bool>>("includeImage")),
              [](std::string url, std::optional<bool> include_image) {
                return link_preview_fetch(url, include_image.value_or(false));
              });

}  // namespace orvex::link_preview
