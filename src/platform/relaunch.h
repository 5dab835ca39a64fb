// Starting a program that outlives this one: its own process group, no
// descriptors of ours, nobody waiting for it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

// Starts `exe` with `args` (argv, program path first) and does not wait.
Status spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args);

// A program started for the user that stays when this one ends (an editor):
// a session of its own, no parent-death signal, no watchdog.
struct DetachedCommand {
  std::string program;                          // a path
  std::vector<std::string> argv;                // argv[0] first
  std::optional<std::vector<std::string>> env;  // "NAME=value"; ours when absent
  bool null_stdio = false;                      // standard streams on /dev/null
  std::string working_directory;                // ours when empty
};
// Its pid, or the system's text ("No such file or directory (os error 2)"),
// also when the working directory can't be entered.
Result<pid_t> start_detached(const DetachedCommand& command);

// spawn_detached of this process's own executable.
Status relaunch_self(const std::vector<std::string>& args);

}  // namespace orvex::platform
