// The power profile of power-profiles-daemon on the system bus
// ("power-saver", "balanced", "performance").
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::platform {

// The active profile, or nothing when the daemon doesn't answer.
std::optional<std::string> power_profile_get();
// "This Windows has no power modes" without the daemon; the daemon's
// refusal as "Windows refused the power mode ({message})".
Status power_profile_set(const std::string& profile);

}  // namespace orvex::platform
