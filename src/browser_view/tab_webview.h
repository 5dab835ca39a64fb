// A browser tab's webview: built over the page of the window that opened it,
// on the browser profile, with the page scripts, the navigation filter, the
// page events (sent to that window alone), and the capture of the page's
// console and network traffic.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser_view/browser_tabs.h"
#include "browser_view/page_requests.h"
#include "common/result.h"
#include "framework/app.h"
#include "framework/child_webview.h"

typedef struct _WebKitWebResource WebKitWebResource;

namespace orvex::browser_view {

// Remembers the innermost target of every right-click for describeContext().
inline constexpr std::string_view kContextTargetScript =
    "addEventListener('contextmenu',function(e){window.__orvexContextTarget=(e.composedPath&&e.composedPath()[0])||e."
    "target},true);";

inline constexpr std::string_view kTabWindowGone = "The window of this browser tab is not open";

// Builds the tab's webview labelled tab_label(tab) over the window labelled
// `window` and loads the address; kTabWindowGone when that window is gone.
Result<framework::ChildWebview*> build_tab_webview(framework::App& app, std::string_view window, std::uint32_t tab,
                                                   const BrowserUrl& url, const framework::PhysicalRect& rect,
                                                   bool visible);

// The tab's webview, or "That browser tab is not open".
Result<framework::ChildWebview*> find_tab_webview(framework::App& app, std::uint32_t tab);

// Whether a tab page may go to this address: http, https, about, data, blob.
bool tab_navigation_allowed(std::string_view uri);

// One page event of a tab ("Runtime.bindingCalled" from the picker, or a
// console or network event): a pick goes out to the tab's window as
// "browser://pick", the rest as "browser://devtools" with its capture
// entry. Unusable events are dropped without a trace.
void handle_devtools_event(framework::EventEmitter& emitter, BrowserTabs& tabs, std::string_view window,
                           std::uint32_t tab, std::string_view method, std::string_view params_json);

// The largest picker payload delivered, in bytes.
inline constexpr std::size_t kMaxBindingPayload = 131072;

// A captured network resource of a tab by its request id (the last 300 are
// kept); nullptr when it is gone.
WebKitWebResource* captured_resource(framework::ChildWebview& view, std::string_view request_id);

// The response body the page's script received for a captured request, read
// beside the page; nullptr when none was kept.
const KeptBody* kept_response_body(framework::ChildWebview& view, std::string_view request_id);

}  // namespace orvex::browser_view
