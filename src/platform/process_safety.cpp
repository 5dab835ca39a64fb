#include "platform/process_safety.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace orvex::platform {

Status init_process_safety() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    int err = errno;
    return make_error(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
  return ok_status();
}

void bind_child_to_parent(pid_t parent_pid) noexcept {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return;
  if (getppid() != parent_pid) _exit(127);
}

}  // namespace orvex::platform
