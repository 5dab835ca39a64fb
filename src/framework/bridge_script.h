// The script the framework puts into each of its own pages before any page
// script runs: window.__ORVEX__ with invoke and listen.
#pragma once

#include <string>
#include <string_view>

#include "framework/invoke.h"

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

// One message the bridge's world posts to the handler:
//   token NUL kind name NUL body
// kind "a" (body: JSON text of the arguments) or "b" (body: one character
// 0-255 per byte); "A" and "B" stand for a call without a name.
struct BridgeCall {
  enum class Outcome {
    NotOurs,   // not this webview's token: left unanswered
    Rejected,  // ours, but it cannot run: `error` says why (plain text)
    Call,      // `command` with its body
  };
  Outcome outcome = Outcome::NotOurs;
  std::string error;
  std::string command;
  BodyKind body_kind = BodyKind::Json;
  std::string body;
};
BridgeCall parse_bridge_call(std::string_view message, std::string_view token);

// The UTF-8 text of code points 0-255 as those bytes; false when the text
// holds any other character.
bool latin1_from_utf8(std::string_view text, std::string& out);

// The page function that receives events in a webview with this token; the
// core calls it as  window[name](eventName, payloadJsonText), or with a payload
// already a value as  window[name](eventName, 0, payload).
std::string event_function_name(std::string_view token);

// A JSON string literal of the text (also a valid JavaScript string literal).
std::string json_quote(std::string_view text);

}  // namespace orvex::framework
