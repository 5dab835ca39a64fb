// Browser panes: the tab numbering, the shared state of the tabs, the
// address check and the placement of a tab's webview.
//
// A tab is a child webview of the window that opened it, labelled
// "orvex-browser-" and the tab number; the label is the only link between a
// number and its webview, so tab numbers are one space for every window.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/child_webview.h"
#include "records/browser_records.h"

namespace orvex::browser_view {

inline constexpr std::string_view kTabLabelPrefix = "orvex-browser-";

// "orvex-browser-7".
std::string tab_label(std::uint32_t tab);
// The tab number of a label: the prefix, then an unsigned 32-bit decimal
// number (digits only, one leading "+" allowed); nothing for any other label.
std::optional<std::uint32_t> tab_id_from_label(std::string_view label);

// Rounds the front end's rectangle (physical pixels, floats) to the webview's:
// halves away from zero, x and y within the signed 32-bit range (NaN: 0),
// width and height from 1 to 4294967295 (NaN: 1).
framework::PhysicalRect physical_rect_from_bounds(const records::BrowserBounds& bounds);

// A page address a tab may open: trimmed, parsed, http or https, or exactly
// "about:blank".
struct BrowserUrl {
  std::string text;    // the normalized address that is loaded
  std::string scheme;  // lower case
};
// "Invalid address: {reason}" or "The browser opens http and https pages,
// not {scheme}:".
Result<BrowserUrl> check_browser_url(std::string_view text);

// The zoom of one tab: the factor chosen for it, and whether a navigation is
// under way (while it is, a page's own zoom change is turned back).
struct TabView {
  double zoom = 1.0;
  bool hold_zoom = false;
};

// The web process showing a tab's page, as its page reported it: the pid and
// the "pid:start time" identity it had then.
struct PageProcess {
  std::uint32_t pid = 0;
  std::string identity;
};

// The browser panes' managed state. One lock; held only while fields are
// read or written, never across a webview call or an emit.
struct BrowserTabs {
  std::mutex mutex;
  std::optional<std::uint32_t> selected_tab;
  bool pane_visible = false;
  std::map<std::uint32_t, PageProcess> page_processes;  // by tab
  std::map<std::uint32_t, std::string> pick_modes;  // "element" or "area"
  std::map<std::uint32_t, TabView> tab_views;
};

// The zoom factor a tab is given: finite values clamped to 0.25..5, NaN and
// infinities 1.
double clamp_zoom(double factor);

}  // namespace orvex::browser_view
