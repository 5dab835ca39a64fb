// The phone request router: every request a paired phone sends on an
// ordinary stream ends here. It checks the request's form, the version,
// that access is on and that the phone is paired, then hands the request
// to the one handler of its method: the router itself (workspace listing,
// pairing), a feature module of the core, or the workspace window.
//
// The method table is the phone's whole vocabulary. Each method belongs to
// an area that fixes how its handler runs; a method of the table whose
// handler no feature has registered yet answers "Unsupported mobile
// operation", as does a method outside the table.
#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_access {

enum class MethodArea {
  Router,              // served here under the host lock
  Sharing,             // blocking pool; an abnormal end answers "Share failed"
  PcControl,           // blocking pool; "The computer couldn't do that"
  PhoneTools,          // blocking pool; the runtime's own text
  Bookmarks,           // blocking pool; the runtime's own text
  NotificationFeed,    // directly, under the host lock
  EventLog,            // blocking pool, after the lock is released
  PhoneNotifications,  // directly, after the lock is released
  UsageSync,           // blocking pool, after the lock is released
  Window,              // forwarded to the workspace window
};

// The area of a method of the table; nothing for any other name.
std::optional<MethodArea> mobile_method_area(std::string_view method);
// The methods of one area, in table order.
std::vector<std::string_view> mobile_methods_of(MethodArea area);

// One routed request, as its handler gets it.
struct MobileCall {
  MobileAccessHost host;
  std::string fingerprint;  // the connection's certificate
  std::string device_id;    // the paired phone's id
  std::string method;
  json::Value params;   // an object
  json::Value request;  // the whole request (window methods read its "id")
};

// A method's handler; the field its area runs is the one used: `locked`
// for the notification feed, `window` for window methods, `plain` for the
// rest (on the blocking pool or directly, as the area says).
struct MobileMethodHandler {
  std::function<Result<json::Value>(const MobileCall&, MobileAccessState&)> locked;
  std::function<Result<json::Value>(const MobileCall&)> plain;
  std::function<asio::awaitable<Result<json::Value>>(MobileCall)> window;
};

// Registers (or replaces) the handler of a method of the table; false for
// a name outside it or one the router serves itself.
bool register_mobile_method(std::string_view method, MobileMethodHandler handler);

// Whether a request's "version" is the protocol's: the integer 1.
bool mobile_request_version_ok(const json::Value& version);

// Puts the handlers of the core's own methods in place (once): the listing
// of sessions, the event log's, and the forwarding of the window methods.
void install_phone_request_handlers();

// Routes one request from the phone whose certificate has `fingerprint`.
asio::awaitable<Result<json::Value>> mobile_route_request(MobileAccessHost host, std::string fingerprint,
                                                          json::Value request);

// `mobile_reply`: a workspace window answers a forwarded request. Only the
// window it was sent to can answer; anything else changes nothing.
void mobile_reply(const MobileAccessHost& host, const std::string& window, const std::string& id,
                  json::Value response);

// `mobile_publish`: stores the catalog a workspace window shows to phones.
Status mobile_publish(const MobileAccessHost& host, const std::string& window, json::Value catalog);

}  // namespace orvex::mobile_access
