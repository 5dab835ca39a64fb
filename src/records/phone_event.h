// One entry of the phone's event log as the phone reads it.
#pragma once

#include <cstdint>
#include <string>

#include "json/value.h"

namespace orvex::records {

// {"seq":…,"id":…,"kind":…,"at":…,"payload":…} with the keys in this order;
// `at` is Unix time in milliseconds, `payload` any JSON value.
std::string phone_event_to_json(std::uint64_t seq, const std::string& id, const std::string& kind,
                                std::uint64_t at, const json::Value& payload);

}  // namespace orvex::records
