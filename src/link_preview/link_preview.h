// Previews of web pages for links shown in chats and notes: the page's
// title, description, site name, icon and (when asked) preview image, the
// images inline as data URLs. Only public internet hosts are contacted:
// every request, each redirect hop and the image and icon requests included,
// is checked first, the name is resolved once and the connection goes to a
// checked address only, never through a proxy. Every response is bounded in
// time and size. Nothing is cached: each call fetches afresh.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/browser_records.h"

namespace orvex::link_preview {

inline constexpr std::string_view kUrlInvalid = "Link preview URL is invalid";
inline constexpr std::string_view kTargetInvalid = "Link preview target is invalid";
inline constexpr std::string_view kLocalRefused = "Local addresses cannot be previewed";
inline constexpr std::string_view kPrivateRefused = "Private addresses cannot be previewed";
inline constexpr std::string_view kNoPort = "Link preview target has no port";
inline constexpr std::string_view kUnresolved = "Could not resolve link preview host";
inline constexpr std::string_view kUnloaded = "Could not load link preview";
inline constexpr std::string_view kRedirectWithout = "Link preview redirect has no destination";
inline constexpr std::string_view kRedirectInvalid = "Link preview redirect is invalid";
inline constexpr std::string_view kRedirectNotHttp = "Link preview redirect is not HTTP";
inline constexpr std::string_view kTooManyRedirects = "Too many link preview redirects";
inline constexpr std::string_view kTooLarge = "Link preview response is too large";
inline constexpr std::string_view kUnreadable = "Could not read link preview";
inline constexpr std::string_view kNoSiteIcon = "Could not resolve this site's icon";

inline constexpr std::size_t kPageBytes = 524'288;
inline constexpr std::size_t kImageBytes = 1'048'576;
inline constexpr std::size_t kIconBytes = 262'144;
inline constexpr std::size_t kMaxUrlBytes = 8'192;

struct FetchLimits {
  std::chrono::milliseconds request_timeout = std::chrono::seconds(7);  // each hop
  int max_redirects = 5;
  // Tests reach their loopback server through this: loopback addresses (and
  // the name "localhost") pass; every other private range is still refused.
  // The command never sets it.
  bool allow_local = false;
};

// Whether an address literal (dotted IPv4, IPv6 with or without brackets)
// lies outside every private, loopback, link-local, shared, documentation,
// benchmark, multicast and reserved range. IPv4-mapped, IPv4-compatible,
// NAT64 (64:ff9b::/96) and 6to4 (2002::/16) forms are judged by their IPv4
// address; Teredo (2001::/32) is not public. Text that is no address is not
// public.
bool is_public_ip(std::string_view address);

// The guard run before every request: plain http(s) with a host, not a
// local name, and every address the name resolves to public. Gives the
// address to connect to (the literal, or the first resolved one).
Result<std::string> link_preview_check_target(const std::string& url, const FetchLimits& limits = {});

// The image type of a body by its leading bytes (PNG, JPEG, GIF, WebP, ICO);
// a declared Content-Type is trusted only for ICO.
std::optional<std::string> sniff_image_type(const std::optional<std::string>& content_type, std::string_view bytes);

struct LinkPreviewResponse {
  std::string final_url;
  std::string body;
  std::optional<std::string> content_type;
};

// One guarded GET with the redirects followed by hand, each hop checked.
// `target` becomes the final URL.
Result<LinkPreviewResponse> link_preview_http_get(std::string& target, std::string_view accept, std::size_t byte_limit,
                                                  const FetchLimits& limits = {});

// The preview of the page at `url`; the preview image only with
// `include_image`. Failures of the page request are the texts above;
// failures of the image and icon requests only leave those fields empty.
Result<records::LinkPreview> link_preview_fetch(const std::string& url, bool include_image, const FetchLimits& limits = {});

}  // namespace orvex::link_preview
