// Previews of web pages for links shown in chats: the page's title,
// description, site name, icon and (when asked) preview image, read from its
// HTML head. Only http and https pages on public addresses are fetched; every
// hop of a redirect is checked again and connects to the address that was
// checked. Bodies, icons and images are capped in size, the whole lookup in
// time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/browser_records.h"

namespace orvex::link_preview {

inline constexpr std::string_view kLocalRefused = "Local addresses cannot be previewed";
inline constexpr std::string_view kUnresolved = "Could not resolve link preview host";
inline constexpr std::string_view kNoPort = "Link preview target has no port";
inline constexpr std::string_view kUnreadable = "Could not read link preview";

struct FetchLimits {
  std::chrono::milliseconds timeout = std::chrono::seconds(8);
  std::size_t page_bytes = 1'048'576;  // the head is read from at most this much of the page
  std::size_t icon_bytes = 131'072;
  std::size_t image_bytes = 2'097'152;
  int max_redirects = 5;
  // Tests reach their loopback server through this; the command never sets it.
  bool allow_local = false;
};

// Whether a numeric address (IPv4 dotted or IPv6) is one a preview must not
// reach: loopback, private, link-local, shared, unspecified, multicast,
// reserved, or an IPv4-mapped/compatible form of those. Text that is no
// address counts as local.
bool is_local_address(std::string_view address);

// The preview fields of an HTML page (title from og:title, twitter:title or
// <title>; description; og:site_name), entities decoded, white space folded.
// Icon and image addresses are resolved against `page_url` into `icon_url`
// and `image_url`.
struct PageHead {
  records::LinkPreview preview;
  std::string icon_url;
  std::string image_url;
};
PageHead read_page_head(std::string_view html, const std::string& page_url);

// Fetches the page at `url` and its preview; the image only with
// `include_image`. Failures carry the fixed texts above, or the reason.
Result<records::LinkPreview> link_preview_fetch(const std::string& url, bool include_image, const FetchLimits& limits = {});

}  // namespace orvex::link_preview
