// The script the framework puts into each of its own pages before any page
// script runs: window.__ORVEX__ with invoke and listen.
#pragma once

#include <string>
#include <string_view>

namespace orvex::framework {

// The name of the script message handler the bridge posts to, and of the
// script world in which alone it exists.
inline constexpr const char* kBridgeHandlerName = "orvex";
inline constexpr const char* kBridgeWorldName = "orvex-bridge";

// The bridge for a webview whose calls carry `token`.
// The bridge for one window's pages; they read the window's label from it,
// whether the program runs for automation, and the loopback media address
// that admitted videos' real paths (percent-encoded) are appended to.
std::string bridge_script(std::string_view token, std::string_view window_label, bool automation_run,
                          std::string_view media_base = {});

// The bridge's half in its own script world: it holds the handler and the
// token and passes the page's calls on.
std::string bridge_channel_script(std::string_view token);

// The page function that receives events in a webview with this token; the
// core calls it as  window[name](eventName, payloadJsonText).
std::string event_function_name(std::string_view token);

// A JSON string literal of the text (also a valid JavaScript string literal).
std::string json_quote(std::string_view text);

}  // namespace orvex::framework
