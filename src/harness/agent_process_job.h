// The job of one agent process: what ties the agent and everything it
// starts to the life of its process record. Closing the job (destroying it)
// kills the agent's process group, every process below the agent or marked
// as its descendant (those that started sessions of their own too) and the
// agent itself while its pid still names the process the job was made for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvex::harness {

class AgentProcessJob {
 public:
  AgentProcessJob(AgentProcessJob&& other) noexcept;
  AgentProcessJob& operator=(AgentProcessJob&&) = delete;
  AgentProcessJob(const AgentProcessJob&) = delete;
  ~AgentProcessJob();

 private:
  friend std::optional<AgentProcessJob> create_agent_process_job(std::uint32_t pid);
  AgentProcessJob(std::uint32_t pid, std::uint32_t group, std::string identity)
      : pid_(pid), group_(group), identity_(std::move(identity)) {}

  std::uint32_t pid_ = 0;  // 0 once moved from
  std::uint32_t group_ = 0;
  std::string identity_;
};

// A job for the live process `pid`; nothing when it has already ended or
// cannot be read. Reports nothing else.
std::optional<AgentProcessJob> create_agent_process_job(std::uint32_t pid);

}  // namespace orvex::harness
