// The process-safety step of start-up, on Linux: the program becomes a child
// subreaper, so orphaned descendants are re-parented to it rather than to
// init and stay within reach of the managed-child watchdog
// (platform/managed_child.h), which together with each child's parent-death
// signal gives what a kill-on-close job object gives elsewhere. Library
// search needs no counterpart: the dynamic loader never searches the current
// folder.
#pragma once

#include "common/result.h"

namespace orvex::platform {

// The failure text of the step; the system's message follows it.
inline constexpr const char* kProcessSafetyFailure = "Failed to initialize Windows process safety";

// Makes this process a child subreaper and starts collecting the orphans it
// is handed (platform/orphan_reaper.h). Error: "{message} (os error {n})".
Status init_process_safety();

}  // namespace orvex::platform
