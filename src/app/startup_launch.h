// Start at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/com.orvex.desktop.desktop) whose command runs
// this executable with "--autostart".
#pragma once

#include <filesystem>

#include "common/result.h"

namespace orvex::app {

// The entry's path; fails when no configuration folder can be found.
Result<std::filesystem::path> autostart_entry_path();

// Whether the entry exists.
Result<bool> startup_launch_enabled();

// Writes the entry (on) or removes it (off).
Status set_startup_launch(bool on);

}  // namespace orvex::app
