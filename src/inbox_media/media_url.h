// The media addresses the inbox may fetch: HTTPS only, no credentials or
// address literals in the authority, no dot-dot segments, and a short
// allow-list of the hosts where GitHub and Linear keep uploaded images and
// videos. Every hop of a fetch, redirects included, passes the same tests.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::inbox_media {

inline constexpr std::size_t kMaxMediaUrlLength = 8192;

struct MediaUrl {
  std::string host;  // lower case, no port, no trailing dots
  std::string path;  // from the first "/" up to "#" and "?"; "/" when none
  std::string url;   // the trimmed address up to "#"
};

// "Only HTTPS media URLs are allowed" or "Media URL is invalid".
Result<MediaUrl> parse_media_url(std::string_view text);

// A segment that is "..", "%2e.", ".%2e" or "%2e%2e" in any case.
bool media_path_has_traversal(std::string_view path);

// Whether the host (and, for GitHub's web host, the path) is one media may
// come from.
bool is_allowed_media_host(const MediaUrl& url);

// Whether the host is GitHub's web host, with or without "www.": the only
// host that gets the user's GitHub token.
bool is_github_web_host(std::string_view host);

// The next hop of a redirect from `current` to `location`: "Media redirect is
// missing a Location header", "Insecure media redirect", or the target's
// parsing failure.
Result<MediaUrl> media_redirect_target(const MediaUrl& current, std::string_view location);

}  // namespace orvex::inbox_media
