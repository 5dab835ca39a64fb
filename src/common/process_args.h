// The process's own command line as text.
#pragma once

#include <string>
#include <vector>

namespace orvex {

// argv as text; invalid UTF-8 is replaced by U+FFFD, never rejected.
std::vector<std::string> args_from_argv(int argc, char** argv);

// This process's arguments (from /proc/self/cmdline), program path first.
std::vector<std::string> process_args();

}  // namespace orvex
