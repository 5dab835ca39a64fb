// The process-safety step of start-up, on Linux: the program becomes a child
// subreaper (orphaned descendants are re-parented to it rather than to init)
// and every managed child asks to be killed when the program dies, which is
// what a kill-on-close job object gives elsewhere. Library search needs no
// counterpart here: the dynamic loader never searches the current folder.
#pragma once

#include <sys/types.h>

#include "common/result.h"

namespace orvex::platform {

// The failure text of the step; the system's message follows it.
inline constexpr const char* kProcessSafetyFailure = "Failed to initialize Windows process safety";

// Makes this process a child subreaper. Error: "{message} (os error {n})".
Status init_process_safety();

// Call in a forked child before exec (async-signal-safe): the child gets
// SIGKILL when the thread that forked it ends, and exits at once when that
// parent is already gone. Fork managed children from long-lived threads: the
// signal follows the forking thread, not the whole process.
void bind_child_to_parent(pid_t parent_pid) noexcept;

}  // namespace orvex::platform
