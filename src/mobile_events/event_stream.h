// The phone's event stream and its own items: "events.watch" starts a
// watcher that pushes the phone's log ("hello", then "item" messages) and
// the change signals ("signal") over the watching stream; "events.send"
// carries out the items the phone queued; "events.ack" acknowledges events.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "mobile-link/transport.h"

namespace orvex::mobile_events {

// "events.watch" once the watch path has found the request in order: the
// watcher runs until its stream closes, a newer watch of the phone replaces
// it or the phone is forgotten. params: "epoch" (text of at most 64 bytes),
// "after" (non-negative integer).
Status mobile_events_watch(const std::string& phone_key, const json::Value& params, mobile_link::PushSender stream);

// True exactly for "events.send" and "events.ack".
bool mobile_events_is_method(std::string_view method);
// Carries out "events.send" or "events.ack" for the phone (blocking: it
// writes the file and runs the items' handlers).
Result<json::Value> mobile_events_handle(const std::string& phone_key, std::string_view method,
                                         const json::Value& params);

// The feature that carries out one kind of phone item ("tasks.create",
// "tasks.update", "notes.save", "share") registers it here; until then the
// kind is answered "Unsupported item". Given the phone key and the payload.
using PhoneItemHandler = std::function<Status(const std::string& phone_key, std::string_view kind,
                                              const json::Value& payload)>;
bool register_phone_item_handler(std::string_view kind, PhoneItemHandler handler);

// The share history's acknowledgement of delivered share events: given the
// payloads of the acknowledged "share" events, in order. The share history
// installs itself here; until then acknowledged shares go nowhere.
using ShareAcknowledged = std::function<void(const std::string& phone_key, json::Array payloads)>;
void set_share_acknowledged_handler(ShareAcknowledged handler);

// Puts the router's "events.send"/"events.ack" handlers and the task and
// note stores' change signals in place.
void mobile_events_install();

}  // namespace orvex::mobile_events
