/*
 * Decides by an ordered chain of tests on the address, where the first match wins and an address
 * that matches nothing is refused. No state is kept between calls: page, gesture and automation
 * flags all come with the request.
 */
#include "framework/navigation_policy.h"

#include <string>

#include "framework/asset_protocol.h"
#include "platform/opener.h"

namespace orvex::framework {
namespace {

// Only `text` is folded, so `prefix` must be lower case already: "BLOB:x" matches "blob:".
bool starts_with_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The added slash keeps out a longer host that merely begins with the origin's text.
bool is_own_page(std::string_view uri) {
  std::string origin(kAppOrigin);
  return uri == origin || starts_with_lower(uri, origin + "/");
}

}  // namespace

NavigationVerdict navigation_verdict(const NavigationRequest& request) {
  std::string_view uri = request.uri;
  if (is_own_page(uri)) return NavigationVerdict::Allow;
  // Past the 5 characters of "blob:" stands the origin of the page that made the blob.
  if (starts_with_lower(uri, "blob:") && is_own_page(uri.substr(5))) return NavigationVerdict::Download;
  // Stands before the frame and program_load tests, so neither can allow an asset address.
  if (starts_with_lower(uri, std::string(kAssetScheme) + ":")) return NavigationVerdict::Refuse;
  if (request.on_own_page)
    for (const std::string& scheme : request.frame_schemes)
      if (starts_with_lower(uri, scheme + ":")) return NavigationVerdict::Allow;
  // Without the empty test, an empty address would match an unset program_load.
  if (!uri.empty() && uri == request.program_load) return NavigationVerdict::Allow;
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Allow;
  // The end-to-end suite opens pages of other origins to check the bridge.
  if (request.automation && (starts_with_lower(uri, "data:") || starts_with_lower(uri, "about:")))
    return NavigationVerdict::Allow;
  if (request.user_gesture && platform::opener_address_allowed(std::string(uri))) return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

}  // namespace orvex::framework
