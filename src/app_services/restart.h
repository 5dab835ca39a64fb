// The program's restart on request (the phone's "restart Orvex").
#pragma once

#include <chrono>

#include "framework/app.h"

namespace orvex::app {

inline constexpr std::chrono::milliseconds kRestartDelay{700};

// Body of a thread of its own: waits kRestartDelay, then asks the framework
// to restart (an exit request nobody can hold; the program then starts its
// executable again once it has let go of its instance socket).
void restart_after_delay(framework::App& app);

}  // namespace orvex::app
