// The phone's controls for this computer: the 18 "pc.*"/"phone.stats"
// methods the phone router hands to `mobile_pc_handle_request`. The handler
// checks that a command which changes something is fresh, runs the method's
// routine and answers its JSON value or the error text the phone shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "mobile_pc/mobile_pc_extra.h"

namespace orvex::mobile_access {
class MobileAccessHost;
}

namespace orvex::mobile_pc {

// True exactly for the handler's method names (exact, case-sensitive).
bool mobile_pc_is_pc_method(std::string_view method);

// The stale-command guard: "sentAt" must be an unsigned integer of
// milliseconds since 1970 within 60,000 ms of `now_ms` either way.
Status mobile_pc_check_sent_at(const json::Value& params, std::uint64_t now_ms);

// One phone request (`phone` is its certificate fingerprint). Blocks; runs
// as blocking work, several at once.
Result<json::Value> mobile_pc_handle_request(const mobile_access::MobileAccessHost& host, const std::string& phone,
                                             const std::string& method, const json::Value& params);

// Registers the handler for its methods with the phone router (once).
void install_pc_control_handler();

// The phone-sharing feature's file offer, the one place this module hands a
// file to a phone (screenshots, "pc.files.offer").
ShareFileOffer mobile_pc_share_offer();

// The phone's display-off mark: negative while the phone has the display
// off, its low 32 bits the last-input tick read just after.
std::int64_t pc_monitor_off_marker();

// Forgets the samples kept between "pc.stats" and "pc.apps" calls.
void reset_pc_control_state_for_test();

}  // namespace orvex::mobile_pc
