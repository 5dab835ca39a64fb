// Sending a page method to a tab and awaiting its answer. The engine has no
// DevTools protocol; the methods the browser panes use are carried out with
// its own calls and answered in the protocol's shapes:
//   "Runtime.evaluate" {expression, returnByValue, awaitPromise}
//       -> {"result": {"type", "value"}} (+ "exceptionDetails" when it threw)
//   "Page.reload" {ignoreCache}                  -> {}
//   "Page.captureScreenshot" {format, quality, clip} -> {"data": base64}
//   "Network.getResponseBody" {requestId}        -> {"body", "base64Encoded"}
//   "Storage.clearDataForOrigin" {origin}        -> {}
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <string>

#include "browser_view/main_call.h"
#include "framework/app.h"
#include "json/value.h"

namespace orvex::browser_view {

inline constexpr std::chrono::milliseconds kDevtoolsBound{15000};

// "The page took too long to answer" past the bound, "The page closed
// before answering" when the tab goes first, or the failure's own message.
asio::awaitable<Result<json::Value>> devtools_call(framework::App& app, std::uint32_t tab, std::string method,
                                                   json::Value params,
                                                   std::chrono::milliseconds bound = kDevtoolsBound);

}  // namespace orvex::browser_view
