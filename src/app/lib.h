// Start-up of the desktop program: the application context, process safety,
// the framework's configuration (schemes, managed state, handlers), the build
// with its setup hook and the event loop.
#pragma once

#include <string_view>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::app {

// The exit code of every fatal start-up failure.
inline constexpr int kFatalExitCode = 101;

// Starts the desktop program; ends the process when the program exits.
// `page_server` names the development server of a development build, from
// which the windows take their pages; empty (a release build) serves the
// embedded front end.
[[noreturn]] void run(std::string_view page_server = {});

// Called once by the framework after the configured windows exist.
Status app_setup(framework::App& app);

// Every run event of the framework's loop.
void handle_run_event(framework::App& app, framework::RunEvent& event);

}  // namespace orvex::app
