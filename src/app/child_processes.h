// Ending the program's children when it winds down.
#pragma once

#include "framework/app.h"

namespace orvex::app {

// Stops every agent process, then every terminal; each only when its host is
// registered. Main thread.
void stop_agents_and_terminals(framework::App& app);

// stop_agents_and_terminals, then the notes agent. Main thread.
void stop_child_processes(framework::App& app);

}  // namespace orvex::app
