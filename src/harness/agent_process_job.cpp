/*
 * Holds an agent's pid, group and identity from creation until destruction, when they drive the
 * kill.
 */
#include "harness/agent_process_job.h"

#include "platform/managed_child.h"
#include "platform/process_snapshot.h"

namespace orvex::harness {

AgentProcessJob::AgentProcessJob(AgentProcessJob&& other) noexcept
    : pid_(other.pid_), group_(other.group_), identity_(std::move(other.identity_)) {
  // Makes the destructor of the moved-from job return early, so one kill is issued.
  other.pid_ = 0;
}

AgentProcessJob::~AgentProcessJob() {
  if (pid_ <= 1) return;
  // Compares identities again because the pid may name another process by now.
  platform::kill_process_job(pid_, group_, platform::process_identity(pid_) == identity_);
}

std::optional<AgentProcessJob> create_agent_process_job(std::uint32_t pid) {
  if (pid <= 1 || !platform::process_is_active(pid)) return std::nullopt;
  auto stat = platform::read_proc_stat(pid);
  auto identity = platform::process_identity(pid);
  if (!stat || !identity) return std::nullopt;
  // Only a group the agent leads is its own to end.
  return AgentProcessJob(pid, stat->process_group == pid ? pid : 0, std::move(*identity));
}

}  // namespace orvex::harness
