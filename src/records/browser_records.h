// Browser panes and link previews: the rectangle records, a pane's state
// event, link previews, local servers, and the rule that tells web browsers
// apart in the activity log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace orvex::records {

// The three rectangles share one shape and one reading rule; they differ in
// name (and so in messages) only.
template <int Which>
struct Rectangle {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
using BrowserBounds = Rectangle<0>;
using BrowserClip = Rectangle<1>;
using Anchor = Rectangle<2>;

#define ORVEX_RECTANGLE_RECORD(Which, Name)                                                            \
  ORVEX_JSON_RECORD_NAMED(Rectangle<Which>, Name, json::field("x", &Rectangle<Which>::x),             \
                          json::field("y", &Rectangle<Which>::y),                                     \
                          json::field("width", &Rectangle<Which>::width),                             \
                          json::field("height", &Rectangle<Which>::height))
ORVEX_RECTANGLE_RECORD(0, "BrowserBounds");
ORVEX_RECTANGLE_RECORD(1, "BrowserClip");
ORVEX_RECTANGLE_RECORD(2, "Anchor");
#undef ORVEX_RECTANGLE_RECORD

// The payload of "browser://state": only the members an emitter reports.
struct BrowserTabState {
  std::uint32_t tab = 0;
  std::optional<std::string> url;
  std::optional<std::string> title;
  std::optional<bool> loading;
  std::optional<double> zoom;
};
ORVEX_JSON_RECORD(BrowserTabState,
    json::field("tab", &BrowserTabState::tab),
    json::field("url", &BrowserTabState::url, json::omit_absent),
    json::field("title", &BrowserTabState::title, json::omit_absent),
    json::field("loading", &BrowserTabState::loading, json::omit_absent),
    json::field("zoom", &BrowserTabState::zoom, json::omit_absent));

struct LinkPreview {
  std::optional<std::string> title;
  std::optional<std::string> favicon_data_url;
  std::optional<std::string> description;
  std::optional<std::string> site_name;
  std::optional<std::string> image_data_url;
};
ORVEX_JSON_RECORD(LinkPreview,
    json::field("title", &LinkPreview::title),
    json::field("faviconDataUrl", &LinkPreview::favicon_data_url),
    json::field("description", &LinkPreview::description),
    json::field("siteName", &LinkPreview::site_name),
    json::field("imageDataUrl", &LinkPreview::image_data_url));

struct LocalServer {
  std::uint16_t port = 0;
  std::string name;
};
ORVEX_JSON_RECORD(LocalServer, json::field("port", &LocalServer::port), json::field("name", &LocalServer::name));

// Whether an activity event (its `app` member) is a web browser's: the app
// name, ASCII lower-cased, contains one of the known browser words.
bool is_browser_activity(const json::Value& event);
bool is_browser_app_name(std::string_view app);

}  // namespace orvex::records
