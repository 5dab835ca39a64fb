// Minimal mode: from the phone, the power profile to power-saver, a list of
// apps chosen on the computer asked to close and the display off; leaving
// restores the profile, reopens what was closed and wakes the display. The
// list and the on/off state live in phone-minimal.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mobile_pc {

// Start-up: the state from `folder`/phone-minimal.json (empty and off when
// the file is missing or does not read; invalid apps dropped).
Status phone_minimal_load(const std::filesystem::path& folder);
bool minimal_mode_is_active();

// A process name as the list keeps it: 1–60 characters, no "/".
bool is_bare_exe_name(std::string_view name);

// "pc.minimal": "on" true enters, false leaves, anything else reports.
Result<json::Value> phone_minimal_action(const json::Value& params);

// The Settings commands (the calling window's label first).
Result<json::Value> phone_minimal_list(const std::string& window);
Result<json::Value> phone_minimal_add(const std::string& window, const std::string& exe, const std::string& name);
Result<json::Value> phone_minimal_remove(const std::string& window, const std::string& exe);

void reset_minimal_mode_for_test();

}  // namespace orvex::mobile_pc
