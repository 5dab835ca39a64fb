// Framework commands that exist only when the program runs under WebDriver
// automation ("--automation"), for the end-to-end tests.
#pragma once

#include "framework/app.h"

namespace orvex::app {

// The event "plugin:test|emit" sends to every window.
inline constexpr const char* kTestEventName = "orvex-test-event";

// "plugin:test|emit": emits kTestEventName to every window with the call's
// arguments as payload. "plugin:test|echo": answers {"kind": "json"|"bytes",
// "size": body size, "window": caller's label}.
void register_automation_commands(framework::App& app);

}  // namespace orvex::app
