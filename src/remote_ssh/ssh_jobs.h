// SSH set-up jobs: one attempt to add, reconnect or update a machine over
// SSH, advanced by its own connect thread and polled by the window. Only
// one unfinished job exists at a time; a finished one stays pollable until
// the next one starts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "commands/command.h"
#include "common/breakable_lock.h"
#include "records/agent_tool_records.h"
#include "records/remote_records.h"
#include "remote/remote_connections.h"

namespace orvex::remote_ssh {

struct SshForward;

inline constexpr std::string_view kFirstMessage = "Connecting to SSH and setting up Orvex Host…";
inline constexpr std::string_view kCancelled = "Connection cancelled";
inline constexpr std::string_view kBadTarget =
    "Enter an SSH hostname or alias, such as user@my-mac-mini, and a valid port.";

struct SshJobFields {
  std::string message{kFirstMessage};
  std::optional<records::SshPrompt> prompt;
  std::optional<std::string> error;
  std::optional<records::RemoteMachine> machine;
  bool done = false;
  bool finishing = false;  // the outcome is being stored: a cancel comes too late
  std::optional<std::string> answer;
  bool cancelled = false;
};

struct SshSetupJob {
  explicit SshSetupJob(std::string job_id) : id(std::move(job_id)) {}
  const std::string id;
  BreakableLock<SshJobFields> fields{"SSH prompt is unavailable", {}};
};

// What a connect run ends with: an error text, or the machine and the
// forward that reaches it.
struct ConnectedMachine {
  records::StoredMachine machine;
  std::unique_ptr<SshForward> forward;
};
using JobOutcome = std::variant<std::string, ConnectedMachine>;

// The trimmed target when it is a host or alias ssh cannot read as an
// option, and the port (when given) is not 0.
Result<std::string> remote_ssh_validate_target(std::string_view target, std::optional<std::uint16_t> port);

// Starts a job and its connect thread; the job's id.
Result<std::string> remote_ssh_start_job(commands::AppHandle app, records::SshTarget target, std::string name,
                                         std::optional<records::StoredMachine> existing, bool upgrade);
Result<std::shared_ptr<SshSetupJob>> remote_ssh_find_job(remote::RemoteConnections& state, std::string_view id);

Result<records::SshJobStatus> remote_ssh_job_snapshot(SshSetupJob& job);
Status remote_ssh_job_answer(SshSetupJob& job, std::string_view prompt_id, std::string answer);
void remote_ssh_job_cancel(SshSetupJob& job);
bool remote_ssh_job_cancelled(SshSetupJob& job);
void remote_ssh_job_set_status(SshSetupJob& job, std::string message);
// Shows the question and waits (50 ms passes, at most 120 s) for the
// answer; nothing when cancelled, finished or unanswered.
std::optional<std::string> remote_ssh_job_ask(SshSetupJob& job, const std::string& prompt, bool confirm);
// Ends the job once: a cancelled job's outcome is dropped; a machine is
// stored in remote-machines.json and its forward put into the forward map.
void remote_ssh_job_finish(remote::RemoteConnections& state, SshSetupJob& job, JobOutcome outcome);

// The body of a job's thread (the connect flow).
void remote_connect_thread(commands::AppHandle app, records::SshTarget target, std::string name,
                           std::optional<records::StoredMachine> existing, std::shared_ptr<SshSetupJob> job,
                           bool upgrade);

}  // namespace orvex::remote_ssh
