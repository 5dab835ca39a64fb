// The program's own launch arguments: "--autostart" (a start at login that
// stays in the background) and "--share" followed by files for the phone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace orvex::app {

// The arguments after the first "--share", in order, empty ones left out;
// nullopt when no argument is "--share". The list may be empty.
std::optional<std::vector<std::string>> share_args(const std::vector<std::string>& args);

// share_args of this process's own command line.
std::optional<std::vector<std::string>> share_args_from_command_line();

// True when one argument equals "--autostart" exactly (case-sensitive).
bool launched_by_autostart(const std::vector<std::string>& args);

// Where files named after "--share" go: the phone-share service registers
// its queue as this managed state.
struct ShareFileQueue {
  std::function<void(std::vector<std::string>)> queue;
};

// Hands the paths (even none) to the share flow; without one in this build
// a line on standard error says they were not sent.
void queue_share_files(framework::App& app, std::vector<std::string> paths);

}  // namespace orvex::app
