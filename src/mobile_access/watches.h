// Conversation watches and the phone's event stream: a watch request from a
// phone ("watch" true) is checked here; "conversation.watch" is handed to
// the window that shows the conversation ("orvex-mobile-watch"), which then
// feeds the phone through `mobile_push`; "events.watch" goes to the event log.
#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "common/result.h"
#include "json/value.h"
#include "mobile-link/transport.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_access {

inline constexpr std::size_t kMaxWatchesPerPhone = 4;

// The watch path of a phone request; on success the sender is kept and
// pushed through.
asio::awaitable<Status> mobile_handle_watch(MobileAccessHost host, std::string fingerprint, json::Value request,
                                            mobile_link::PushSender sender);

// `mobile_push`: the window that serves watch `id` sends the phone an
// update: "gone" when the watch is unknown, another window's or ended,
// "busy" while 64 values are still waiting.
Status mobile_push(const MobileAccessHost& host, const std::string& window, const std::string& id,
                   json::Value update);

}  // namespace orvex::mobile_access
