// Launches of the program while it already runs: the later launch hands its
// arguments to the running instance, which sends "--share" files to the
// phone, ignores a start at login and otherwise brings its workspace
// windows forward.
#pragma once

#include <string>
#include <vector>

#include "framework/app.h"

namespace orvex::app {

// The running instance's answer to one later launch (main thread). `args`
// is that launch's command line, program path first.
void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The arguments a launch hands over: "--share" paths made absolute against
// the launch's own working folder (the running instance has another one).
std::vector<std::string> handover_args(std::vector<std::string> args, const std::string& cwd);

}  // namespace orvex::app
