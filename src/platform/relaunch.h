// Starting a program that outlives this one: its own process group, no
// descriptors of ours, nobody waiting for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

// Starts `exe` with `args` (argv, program path first) and does not wait.
Status spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args);

// spawn_detached of this process's own executable.
Status relaunch_self(const std::vector<std::string>& args);

}  // namespace orvex::platform
