// Local forwards to a host agent on a machine's loopback interface: one ssh
// child forwarding a Unix socket here, in a folder only this user may enter,
// to 127.0.0.1:remotePort there, and the forward map that keeps one such
// forward per saved machine, shared by concurrent requests. No other local
// user can listen where the forward is reached, so the device token sent
// through it reaches only the host agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/result.h"
#include "platform/managed_child.h"
#include "remote/remote_rpc.h"
#include "records/remote_records.h"
#include "remote/remote_connections.h"

namespace orvex::remote_ssh {

struct SshSetupJob;
struct AskpassServer;

// The private folder (0700, made fresh) of one forward's socket; removed
// with what is left in it when it goes.
struct ForwardFolder {
  static Result<ForwardFolder> make();
  ForwardFolder() = default;
  ForwardFolder(ForwardFolder&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
  ForwardFolder& operator=(ForwardFolder&&) = delete;
  ~ForwardFolder();
  std::filesystem::path socket() const { return path / "agent.sock"; }

  std::filesystem::path path;
};

// One running forward. Destroying it kills ssh, waits for it, closes its
// pipe and removes its socket's folder.
struct SshForward {
  SshForward(std::unique_ptr<platform::ChildProcess> process, ForwardFolder folder);
  ~SshForward();
  SshForward(const SshForward&) = delete;
  SshForward& operator=(const SshForward&) = delete;

  bool running();
  std::string error_text() const;  // what ssh wrote on standard error
  remote::HostEndpoint endpoint() const { return {"http://localhost", folder.socket().string()}; }

  std::unique_ptr<platform::ChildProcess> child;
  std::shared_ptr<std::mutex> error_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::string> errors = std::make_shared<std::string>();
  ForwardFolder folder;
  std::thread error_reader;
};

// Starts ssh -N -L <folder>/agent.sock:127.0.0.1:<remotePort> and returns
// once the forward answers an HTTP request on that socket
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
  remote::HostEndpoint endpoint;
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
