/*
 * Lets the first launch become the running instance and passes later launches to it as one line of
 * JSON over a Unix socket. acquire takes a file lock, tries to hand the launch over, and replaces
 * the socket only when nobody listens. Launches that connect before SingleInstance::listen has
 * started the thread wait in the kernel's queue. The thread reads a line, answers with kAck and
 * then runs the handler; release wakes it through a pipe, joins it and removes the socket.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/os_error.h"
#include "platform/private_folder.h"

namespace orvex::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
// Bounds each single send or receive on a connection, not the whole exchange; 5000 becomes 5 s and
// 0 µs in set_timeouts.
constexpr int kIoTimeoutMs = 5000;
constexpr std::string_view kAck = "ok\n";

Error os_failure(std::string_view what) { return make_error(std::string(what) + ": " + last_os_error_text()); }

Result<sockaddr_un> address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // sun_path has to hold the path and its closing zero byte, so a path that fills the array
  // exactly is refused as well; cutting it short would name a different socket.
  if (p.size() >= sizeof(addr.sun_path)) return make_error("the instance socket path is too long: " + p);
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

// The peer of a connected socket runs as this user.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

void set_timeouts(int fd) {
  timeval tv{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it SIGPIPE would
    // end the process by default. send may take only part of the data, so the loop goes on with
    // the rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads up to and without the first line feed; nullopt on a failure, a
// closed connection before it, or a line longer than `limit`.
std::optional<std::string> read_line(int fd, std::size_t limit) {
  std::string out;
  char buf[4096];
  while (out.size() <= limit) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
    if (auto nl = out.find('\n'); nl != std::string::npos) return out.substr(0, nl);
  }
  return std::nullopt;
}

// The closing line feed is what ends read_line on the other side.
std::string encode(const InstanceLaunch& launch) {
  json::Array args;
  for (const auto& a : launch.args) args.emplace_back(a);
  json::Object o;
  o["args"] = json::Value(std::move(args));
  o["cwd"] = json::Value(launch.cwd);
  return json::to_text(json::Value(std::move(o))) + "\n";
}

// All or nothing: a missing field, a wrong type or one argument that is not a string rejects the
// launch. Other keys are ignored.
std::optional<InstanceLaunch> decode(std::string_view line) {
  auto v = json::parse(line);
  if (!v || !v->is_object()) return std::nullopt;
  const json::Value* args = v->as_object().find("args");
  const json::Value* cwd = v->as_object().find("cwd");
  if (!args || !args->is_array() || !cwd || !cwd->is_string()) return std::nullopt;
  InstanceLaunch launch;
  for (const auto& a : args->as_array()) {
    if (!a.is_string()) return std::nullopt;
    launch.args.push_back(a.as_string());
  }
  launch.cwd = cwd->as_string();
  return launch;
}

enum class Handover { delivered, nobody_listens };

// Connects to a running instance of this user and hands the launch over.
Result<Handover> hand_over(const fs::path& path, const InstanceLaunch& launch) {
  struct stat st {};
  // lstat looks at the path itself, so a symbolic link is refused below instead of being followed.
  if (::lstat(path.c_str(), &st) != 0) return Handover::nobody_listens;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
    return make_error("refusing the instance socket " + path.string() + ": it is not a socket of this user");
  sockaddr_un addr = TRY(address_of(path));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return os_failure("cannot create the instance socket");
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // Refused means a socket file without a listener, as a crash leaves behind; ENOENT means it
    // vanished since the lstat.
    if (errno == ECONNREFUSED || errno == ENOENT) return Handover::nobody_listens;
    return os_failure("cannot reach the running instance");
  }
  if (!peer_is_this_user(fd.get()))
    return make_error("refusing the instance socket " + path.string() + ": another user listens on it");
  set_timeouts(fd.get());
  if (!write_all(fd.get(), encode(launch))) return os_failure("cannot hand the launch to the running instance");
  auto ack = read_line(fd.get(), 16);
  if (!ack || *ack + "\n" != kAck) return make_error("the running instance did not take the launch");
  return Handover::delivered;
}

}  // namespace

Result<fs::path> instance_socket_path(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return fs::path(runtime) / (std::string(identifier) + ".sock");
  fs::path dir = fs::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::getuid()));
  TRY_STATUS(ensure_private_folder(dir));
  return dir / "instance.sock";
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const fs::path& socket_path,
                                                                const InstanceLaunch& launch) {
  // Two launches at once: the lock orders them, so the second finds the
  // first one's socket listening.
  fs::path lock_path = socket_path.string() + ".lock";
  // The lock file stays on disk; the lock itself ends when `lock` closes on return, so it covers
  // the hand-over as well as bind and listen.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return os_failure("cannot open " + lock_path.string());
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return os_failure("cannot lock " + lock_path.string());

  Handover found = TRY(hand_over(socket_path, launch));
  if (found == Handover::delivered) return std::unique_ptr<SingleInstance>();

  // Nobody listens: a socket left behind is ours to replace.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) return os_failure("cannot remove " + socket_path.string());
  sockaddr_un addr = TRY(address_of(socket_path));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return os_failure("cannot create the instance socket");
  // The mask applies while bind creates the socket file, leaving it open to the owner only. It
  // belongs to the whole process, so it is put back at once.
  mode_t old = ::umask(077);
  int bound = ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::umask(old);
  if (bound != 0) return os_failure("cannot bind " + socket_path.string());
  if (::listen(listener.get(), 16) != 0) return os_failure("cannot listen on " + socket_path.string());
  return std::unique_ptr<SingleInstance>(new SingleInstance(socket_path, std::move(listener)));
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::listen(Handler handler) {
  if (thread_.joinable() || released_) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  wake_[0].reset(fds[0]);
  wake_[1].reset(fds[1]);
  thread_ = std::thread([this, handler = std::move(handler)] { serve(handler); });
}

void SingleInstance::serve(Handler handler) {
  for (;;) {
    // The listener and the read end of the wake pipe are watched together with no timeout, so
    // release can end a wait that would otherwise last until the next launch.
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_[0].get(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // Checked before the listener, so a wake-up wins over a launch that arrived at the same time.
    if (n < 0 || fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    UniqueFd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) continue;
    // Only this user's launches are taken.
    if (!peer_is_this_user(conn.get())) continue;
    set_timeouts(conn.get());
    auto line = read_line(conn.get(), kMaxMessage);
    if (!line) continue;
    auto launch = decode(*line);
    if (!launch) continue;
    // A sender that gets no answer reports a failure, so its launch is dropped here instead of
    // being run as well.
    if (!write_all(conn.get(), kAck)) continue;
    handler(std::move(*launch));
  }
}

void SingleInstance::release() {
  if (released_.exchange(true)) return;
  if (wake_[1]) (void)!::write(wake_[1].get(), "x", 1);
  // Waits for a handler still running, so release must not be called from the handler's own
  // thread.
  if (thread_.joinable()) thread_.join();
  // The path is ours until now: nobody replaces a socket that listens.
  (void)::unlink(path_.c_str());
  listener_.reset();
}

}  // namespace orvex::platform
