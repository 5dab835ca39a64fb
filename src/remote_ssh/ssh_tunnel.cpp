#include "remote_ssh/ssh_tunnel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/utf8.h"
#include "platform/os_error.h"
#include "platform/private_folder.h"
#include "remote/remote_rpc.h"
#include "remote_ssh/askpass.h"
#include "remote_ssh/ssh_jobs.h"
#include "remote_ssh/ssh_runner.h"

namespace orvex::remote_ssh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kErrorKeep = 8191;

// A connection to the forward's socket; none while ssh has not yet made it.
platform::UniqueFd connect_within(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return {};
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
  }
  return fd;
}

// An HTTP request for environment.describe, without a token: any answer of
// the host agent shows that the forward reaches it.
std::string readiness_request() {
  std::string body = remote::remote_rpc_body(std::nullopt, "environment.describe", json::Value(json::Object{}));
  return "POST /rpc HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nConnection: close\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

enum class Probe { Answered, Closed, Waiting };

// Sends the request once and waits up to 100 ms for the first byte back.
Probe probe(int fd, bool& sent) {
  if (!sent) {
    std::string request = readiness_request();
    ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n != static_cast<ssize_t>(request.size())) return Probe::Closed;
    sent = true;
  }
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 100) != 1) return Probe::Waiting;
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK);
  return n > 0 ? Probe::Answered : Probe::Closed;
}

std::string connection_failed(const SshForward& forward) {
  return "SSH connection failed: " + std::string(trim_whitespace(forward.error_text())) +
         ". Open Settings → Connections and reconnect to check access.";
}

}  // namespace

Result<ForwardFolder> ForwardFolder::make() {
  fs::path base = TRY(platform::user_temp_folder());
  std::string pattern = (base / "forward-XXXXXX").string();
  if (pattern.size() + std::string_view("/agent.sock").size() >= sizeof(sockaddr_un::sun_path))
    return make_error("The folder for the SSH forward's socket has too long a path: " + base.string() +
                      ". Set TMPDIR to a shorter folder.");
  if (::mkdtemp(pattern.data()) == nullptr)
    return make_error("Could not create a folder for the SSH forward: " + platform::last_os_error_text());
  ForwardFolder folder;
  folder.path = pattern;
  return folder;
}

ForwardFolder::~ForwardFolder() {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

SshForward::SshForward(std::unique_ptr<platform::ChildProcess> process, ForwardFolder place)
    : child(std::move(process)), folder(std::move(place)) {
  error_reader = std::thread(collect_tunnel_errors, child->take_stderr(), error_mutex, errors);
}

SshForward::~SshForward() {
  if (!child->try_wait()) {
    platform::kill_process_tree(*child);
    child->wait();
  }
  if (error_reader.joinable()) error_reader.join();
}

bool SshForward::running() { return !child->try_wait().has_value(); }

std::string SshForward::error_text() const {
  std::lock_guard<std::mutex> lock(*error_mutex);
  return *errors;
}

void collect_tunnel_errors(platform::UniqueFd pipe, std::shared_ptr<std::mutex> mutex,
                           std::shared_ptr<std::string> text) {
  char buffer[2048];
  for (;;) {
    ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(*mutex);
    if (text->size() <= kErrorKeep) append_utf8_lossy(*text, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

Result<std::unique_ptr<SshForward>> remote_ssh_open_tunnel(const records::SshTarget& target, SshSetupJob* job,
                                                           const AskpassServer* askpass) {
  SshCommand command = ssh_base_command(target.port, askpass != nullptr);
  ForwardFolder folder = TRY(ForwardFolder::make());
  const fs::path socket = folder.socket();
  if (askpass) TRY_STATUS(ssh_askpass_env(*askpass, command.env));
  // The socket is made 0600 whatever the user's configuration says.
  command.args.insert(command.args.end(),
                      {"-o", "StreamLocalBindMask=0177", "-N", "-L",
                       socket.string() + ":127.0.0.1:" + std::to_string(target.remote_port), "--", target.target});
  platform::ChildCommand child_command;
  child_command.program = "ssh";
  child_command.args = std::move(command.args);
  child_command.env = command.env.entries();
  child_command.stderr_stream = platform::Stdio::pipe();
  child_command.new_session = true;
  auto spawned = platform::spawn_managed_child(std::move(child_command));
  if (!spawned.ok()) return make_error("Could not start OpenSSH: " + spawned.error());
  auto forward = std::make_unique<SshForward>(std::move(spawned).value(), std::move(folder));

  const auto deadline = Clock::now() + (job ? 150s : 20s);
  platform::UniqueFd connection;
  bool sent = false;
  for (;;) {
    if (job && remote_ssh_job_cancelled(*job)) return make_error(std::string(kCancelled));
    if (!forward->running() || forward->error_text().find("open failed") != std::string::npos)
      return make_error(connection_failed(*forward));
    if (!connection) {
      connection = connect_within(socket, 100ms);
      sent = false;
    }
    if (connection) {
      Probe answer = probe(connection.get(), sent);
      if (answer == Probe::Answered) return forward;
      if (answer == Probe::Closed) connection = platform::UniqueFd();
    }
    if (Clock::now() >= deadline)
      return make_error("SSH timed out. Open Settings → Connections and reconnect to authenticate.");
    if (!connection) std::this_thread::sleep_for(100ms);
  }
}

Result<ForwardLease> remote_ssh_ensure_forward(remote::RemoteConnections& state, const std::string& machine_id,
                                               const records::SshTarget& target) {
  std::shared_ptr<SshForwardEntry> entry;
  {
    std::lock_guard<std::mutex> lock(state.forwards_mutex);
    auto& slot = state.forwards[machine_id];
    if (!slot) slot = std::make_shared<SshForwardEntry>();
    entry = slot;
  }
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (entry->tunnel) {
    if (entry->tunnel->running()) return ForwardLease{entry->tunnel->endpoint(), entry, entry->generation};
    entry->tunnel.reset();
  }
  if (entry->last_failure &&
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - entry->last_failure_time).count() <= 9)
    return make_error(*entry->last_failure);
  auto opened = remote_ssh_open_tunnel(target, nullptr, nullptr);
  if (!opened.ok()) {
    entry->last_failure_time = Clock::now();
    entry->last_failure = opened.error();
    return make_error(opened.error());
  }
  entry->last_failure.reset();
  entry->generation += 1;
  entry->tunnel = std::move(opened).value();
  return ForwardLease{entry->tunnel->endpoint(), entry, entry->generation};
}

void remote_ssh_stop_forward_if_same(remote::RemoteConnections& state, const std::string& machine_id,
                                     const ForwardLease& lease) {
  std::shared_ptr<SshForwardEntry> entry;
  {
    std::lock_guard<std::mutex> lock(state.forwards_mutex);
    auto found = state.forwards.find(machine_id);
    if (found == state.forwards.end()) return;
    entry = found->second;
  }
  if (entry != lease.entry) return;
  std::unique_ptr<SshForward> stopped;
  {
    std::lock_guard<std::mutex> lock(entry->mutex);
    if (entry->generation != lease.generation) return;
    stopped = std::move(entry->tunnel);
    entry->last_failure.reset();
  }
}

bool remote_ssh_lease_refused(const ForwardLease& lease) {
  std::lock_guard<std::mutex> lock(lease.entry->mutex);
  return lease.entry->tunnel && lease.entry->generation == lease.generation &&
         lease.entry->tunnel->error_text().find("open failed") != std::string::npos;
}

void remote_ssh_drop_forward(remote::RemoteConnections& state, const std::string& machine_id) {
  std::shared_ptr<SshForwardEntry> removed;
  {
    std::lock_guard<std::mutex> lock(state.forwards_mutex);
    auto found = state.forwards.find(machine_id);
    if (found == state.forwards.end()) return;
    removed = std::move(found->second);
    state.forwards.erase(found);
  }
}

void remote_ssh_put_forward(remote::RemoteConnections& state, const std::string& machine_id,
                            std::unique_ptr<SshForward> forward) {
  auto entry = std::make_shared<SshForwardEntry>();
  entry->tunnel = std::move(forward);
  entry->generation = 1;
  std::shared_ptr<SshForwardEntry> replaced;
  {
    std::lock_guard<std::mutex> lock(state.forwards_mutex);
    auto& slot = state.forwards[machine_id];
    replaced = std::move(slot);
    slot = std::move(entry);
  }
}

}  // namespace orvex::remote_ssh
