// Recovery after a restart: the runs an earlier start of the program left
// open are closed when they cannot go on, and handed back, each with its
// automation, when they can be carried out again.
#pragma once

#include <vector>

#include "automations/automation_claims.h"
#include "common/result.h"

namespace orvex::automations {

inline constexpr const char* kInterruptedRunError = "Interrupted when Orvex last stopped.";
inline constexpr const char* kEventPromptLostError = "The Inbox event prompt was not available after restart.";

// Looks at the runs created at or before `started_before` (never after the
// store was opened): a "running" one becomes "cancelled", a "pending" event
// run without a prompt "failed" (both completed at `now`), and every other
// "pending" run comes back with its automation, oldest first. The work is done
// once per opening of the store: after the first call that succeeds, every
// call answers an empty list, so a window opened later neither closes the
// runs another window carries out nor starts its pending runs a second time.
// A run or definition that does not read is passed over with a line on
// standard error.
Result<std::vector<ClaimedAutomationRun>> automations_store_recover_runs(framework::EventEmitter* events,
                                                                         session_store::SessionStore& store,
                                                                         int64_t started_before, int64_t now);

}  // namespace orvex::automations
