/*
 * Makes the process a child subreaper, and starts the background reaper only once the kernel has
 * accepted that.
 */
#include "platform/process_safety.h"

#include <sys/prctl.h>

#include "platform/orphan_reaper.h"
#include "platform/os_error.h"

namespace orvex::platform {

Status init_process_safety() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return make_error(last_os_error_text());
  start_orphan_reaper();
  return ok_status();
}

}  // namespace orvex::platform
