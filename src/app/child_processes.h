// Ending the program's children when it winds down.
#pragma once

#include "framework/app.h"

namespace orvex::app {

// Stops every agent process, then every terminal, then the notes agent; each
// only when its host is registered. Main thread.
void stop_child_processes(framework::App& app);

}  // namespace orvex::app
