/*
 * Converts between tab numbers and webview labels, and brings a rectangle, an address and a zoom
 * factor that arrive from elsewhere within fixed limits. Numbers out of range are pulled to a
 * usable value, while labels and addresses that don't fit are refused. The functions work on their
 * arguments alone: they neither read nor lock the shared tab state.
 */
#include "browser_view/browser_tabs.h"

#include <glib.h>

#include <cmath>
#include <limits>

#include "common/text.h"

namespace orvex::browser_view {

std::string tab_label(std::uint32_t tab) { return std::string(kTabLabelPrefix) + std::to_string(tab); }

// Several labels can give one number: "orvex-browser-7", "orvex-browser-+7" and
// "orvex-browser-007" all give 7, though tab_label writes only the first.
std::optional<std::uint32_t> tab_id_from_label(std::string_view label) {
  if (label.substr(0, kTabLabelPrefix.size()) != kTabLabelPrefix) return std::nullopt;
  std::string_view rest = label.substr(kTabLabelPrefix.size());
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can't wrap however long the label is:
    // "4294967296" is refused at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

namespace {

std::int64_t rounded_within(double v, double low, double high, std::int64_t nan_value) {
  // NaN has to leave first: both comparisons below are false for it, and casting it to an integer
  // is undefined.
  if (std::isnan(v)) return nan_value;
  double r = std::round(v);  // halves away from zero
  // The limits apply while the value is still a double, because casting one outside the integer's
  // range is undefined. Infinities end at the limits too; a width of 0.4 rounds to 0 and is raised
  // to 1.
  if (r < low) r = low;
  if (r > high) r = high;
  return static_cast<std::int64_t>(r);
}

}  // namespace

framework::PhysicalRect physical_rect_from_bounds(const records::BrowserBounds& b) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMaxSize = std::numeric_limits<std::uint32_t>::max();
  framework::PhysicalRect r;
  r.x = static_cast<std::int32_t>(rounded_within(b.x, kMin, kMax, 0));
  r.y = static_cast<std::int32_t>(rounded_within(b.y, kMin, kMax, 0));
  r.width = static_cast<std::uint32_t>(rounded_within(b.width, 1, kMaxSize, 1));
  r.height = static_cast<std::uint32_t>(rounded_within(b.height, 1, kMaxSize, 1));
  return r;
}

Result<BrowserUrl> check_browser_url(std::string_view text) {
  std::string trimmed(trim_unicode_space(text));
  GError* error = nullptr;
  // The encoded flag leaves percent escapes as written, so rebuilding the address below doesn't
  // change their meaning.
  GUri* uri = g_uri_parse(trimmed.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
  if (!uri) {
    std::string reason = error && error->message ? error->message : "the address does not parse";
    if (error) g_error_free(error);
    return make_error("Invalid address: " + reason);
  }
  // A copy, because the checks at the end still need the scheme after uri has been released.
  std::string scheme = g_uri_get_scheme(uri);
  for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  const char* host = g_uri_get_host(uri);
  bool has_host = host && *host;
  // Host names compare without case; they are loaded in lower case.
  char* lower_host = host ? g_ascii_strdown(host, -1) : nullptr;
  GUri* built = g_uri_build(g_uri_get_flags(uri), g_uri_get_scheme(uri), g_uri_get_userinfo(uri), lower_host,
                            g_uri_get_port(uri), g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
  g_free(lower_host);
  char* normalized = g_uri_to_string(built);
  g_uri_unref(built);
  BrowserUrl out{normalized ? normalized : trimmed, scheme};
  g_free(normalized);
  g_uri_unref(uri);
  if (scheme == "http" || scheme == "https") {
    if (!has_host) return make_error("Invalid address: empty host");
    return out;
  }
  if (out.text == "about:blank") return out;
  return make_error("The browser opens http and https pages, not " + scheme + ":");
}

double clamp_zoom(double factor) {
  // Tested before the limits, so infinity gives 1 and not 5.
  if (!std::isfinite(factor)) return 1.0;
  if (factor < 0.25) return 0.25;
  if (factor > 5.0) return 5.0;
  return factor;
}

}  // namespace orvex::browser_view
