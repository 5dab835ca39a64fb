// Local port forwards to a host agent on a machine's loopback interface:
// one ssh child forwarding a free port of 127.0.0.1 here to
// 127.0.0.1:remotePort there, and the forward map that keeps one such
// forward per saved machine, shared by concurrent requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/result.h"
#include "platform/managed_child.h"
#include "records/remote_records.h"
#include "remote/remote_connections.h"

namespace orvex::remote_ssh {

struct SshSetupJob;
struct AskpassServer;

// One running forward. Destroying it kills ssh, waits for it and closes
// its pipe.
struct SshForward {
  SshForward(std::unique_ptr<platform::ChildProcess> process, std::uint16_t port);
  ~SshForward();
  SshForward(const SshForward&) = delete;
  SshForward& operator=(const SshForward&) = delete;

  bool running();
  std::string error_text() const;  // what ssh wrote on standard error
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(local_port); }

  std::unique_ptr<platform::ChildProcess> child;
  std::shared_ptr<std::mutex> error_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::string> errors = std::make_shared<std::string>();
  std::uint16_t local_port = 0;
  std::thread error_reader;
};

// Starts ssh -N -L and returns once the forward answers an HTTP request
// (150 s with a job, which may show prompts; 20 s without, BatchMode=yes).
Result<std::unique_ptr<SshForward>> remote_ssh_open_tunnel(const records::SshTarget& target, SshSetupJob* job,
                                                           const AskpassServer* askpass);

// Appends ssh's standard error to the shared text while it holds at most
// 8,191 bytes; later output is read and dropped.
void collect_tunnel_errors(platform::UniqueFd pipe, std::shared_ptr<std::mutex> mutex,
                           std::shared_ptr<std::string> text);

struct SshForwardEntry {
  std::mutex mutex;
  std::unique_ptr<SshForward> tunnel;
  std::chrono::steady_clock::time_point last_failure_time{};
  std::optional<std::string> last_failure;
  std::uint64_t generation = 0;
};

struct ForwardLease {
  std::string endpoint;
  std::shared_ptr<SshForwardEntry> entry;
  std::uint64_t generation = 0;
};

Result<ForwardLease> remote_ssh_ensure_forward(remote::RemoteConnections& state, const std::string& machine_id,
                                               const records::SshTarget& target);
// Stops the lease's forward when its entry still runs that generation.
void remote_ssh_stop_forward_if_same(remote::RemoteConnections& state, const std::string& machine_id,
                                     const ForwardLease& lease);
// True when ssh reported a channel it could not open to the host agent.
bool remote_ssh_lease_refused(const ForwardLease& lease);
void remote_ssh_drop_forward(remote::RemoteConnections& state, const std::string& machine_id);
// Puts a forward opened by a set-up job into the map as generation 1.
void remote_ssh_put_forward(remote::RemoteConnections& state, const std::string& machine_id,
                            std::unique_ptr<SshForward> forward);

}  // namespace orvex::remote_ssh
