// How the tracker clients read members of a service's JSON answer: a missing
// member or one of another type reads as empty, never as an error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace orvex::trackers {

// The member at the end of `path` (keys matched exactly, each step through an
// object), or nullptr.
const json::Value* json_at(const json::Value* node, std::initializer_list<std::string_view> path);

// The string at the end of `path` trimmed of Unicode white space; "" for a
// missing member or any other type.
std::string json_text(const json::Value* node, std::initializer_list<std::string_view> path);

// Whether the member is the JSON value true.
bool json_true(const json::Value* node, std::string_view key);

// A JSON integer within the signed 64-bit range; nothing for a fraction, a
// larger number or another type.
std::optional<std::int64_t> json_int64(const json::Value* value);

}  // namespace orvex::trackers
