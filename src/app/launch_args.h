// The program's own launch arguments: "--autostart" (a start at login that
// stays in the background) and "--share" followed by files for the phone.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex::app {

// The arguments after the first "--share", in order, empty ones left out;
// nullopt when no argument is "--share". The list may be empty.
std::optional<std::vector<std::string>> share_args(const std::vector<std::string>& args);

// share_args of this process's own command line.
std::optional<std::vector<std::string>> share_args_from_command_line();

// True when one argument equals "--autostart" exactly (case-sensitive).
bool launched_by_autostart(const std::vector<std::string>& args);

}  // namespace orvex::app
