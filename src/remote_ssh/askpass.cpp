#include "remote_ssh/askpass.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/utf8.h"
#include "common/uuid.h"
#include "json/codec.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"
#include "records/remote_records.h"
#include "remote_ssh/ssh_jobs.h"

namespace orvex::remote_ssh {
namespace {

using namespace std::chrono_literals;

void set_timeouts(int fd, std::chrono::seconds read, std::chrono::seconds write) {
  timeval r{static_cast<time_t>(read.count()), 0};
  timeval w{static_cast<time_t>(write.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Equal texts, compared in time that depends only on their lengths.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void serve_one(int fd, const std::string& secret, SshSetupJob& job) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  set_timeouts(fd, 3s, 3s);
  auto line = askpass_read_line(fd);
  if (!line.ok()) return;
  auto request = json::from_json<records::AskpassRequest>(*line);
  if (!request.ok()) return;
  if (!same_secret(request->secret, secret)) return;
  std::optional<std::string> answer = remote_ssh_job_ask(job, request->prompt, request->confirm);
  std::string reply = answer ? json::to_text(json::Value(*answer)) : std::string("null");
  reply += '\n';
  write_all(fd, reply);
}

void askpass_serve_loop(platform::UniqueFd listener, std::string secret, std::shared_ptr<std::atomic<bool>> stop,
                        std::shared_ptr<SshSetupJob> job) {
  while (!stop->load()) {
    int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      break;
    }
    platform::UniqueFd connection(fd);
    serve_one(connection.get(), secret, *job);
  }
}

std::string uuid_hex() {
  std::string out;
  for (char c : new_uuid_v4())
    if (c != '-') out += c;
  return out;
}

// "a.b.c.d:port" or "[v6]:port".
std::optional<sockaddr_storage> parse_socket_address(std::string_view text, socklen_t& length) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return std::nullopt;
  std::string host(text.substr(0, colon));
  std::string_view port_text = text.substr(colon + 1);
  unsigned long port = 0;
  for (char c : port_text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  sockaddr_storage out{};
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto* a = reinterpret_cast<sockaddr_in6*>(&out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a->sin6_addr) != 1) return std::nullopt;
    length = sizeof(sockaddr_in6);
    return out;
  }
  auto* a = reinterpret_cast<sockaddr_in*>(&out);
  a->sin_family = AF_INET;
  a->sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return std::nullopt;
  length = sizeof(sockaddr_in);
  return out;
}

bool is_loopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
  }
  const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
  return IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
}

// Connects within `timeout`; the socket is blocking again afterwards.
platform::UniqueFd connect_within(const sockaddr_storage& address, socklen_t length, std::chrono::milliseconds timeout) {
  platform::UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno != EINPROGRESS) return {};
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
  }
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return fd;
}

}  // namespace

Result<AskpassServer> askpass_server_start(std::shared_ptr<SshSetupJob> job) {
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return make_error(platform::last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 16) != 0)
    return make_error(platform::last_os_error_text());
  int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    return make_error(platform::last_os_error_text());
  socklen_t size = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return make_error(platform::last_os_error_text());

  AskpassServer server{uuid_hex() + uuid_hex(), ntohs(address.sin_port), std::make_shared<std::atomic<bool>>(false)};
  try {
    std::thread(askpass_serve_loop, std::move(listener), server.secret, server.stop, std::move(job)).detach();
  } catch (const std::system_error&) {
    return make_error("The SSH prompt listener could not be started");
  }
  return server;
}

Status ssh_askpass_env(const AskpassServer& server, platform::Environment& env) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  env.set("SSH_ASKPASS", exe.string());
  env.set("SSH_ASKPASS_REQUIRE", "force");
  env.set("DISPLAY", "orvex:0");
  env.set("ORVEX_SSH_ASKPASS_ADDRESS", server.address());
  env.set("ORVEX_SSH_ASKPASS_SECRET", server.secret);
  return ok_status();
}

Result<std::string> askpass_read_line(int fd) {
  std::string line;
  char buffer[8192];
  while (line.size() < kAskpassLineLimit) {
    std::size_t want = std::min(sizeof buffer, kAskpassLineLimit - line.size());
    ssize_t n = ::recv(fd, buffer, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(platform::last_os_error_text());
    }
    if (n == 0) break;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    std::size_t newline = got.find('\n');
    if (newline != std::string_view::npos) {
      line.append(got.substr(0, newline + 1));
      return line;
    }
    line.append(got);
  }
  return make_error(std::string(kPromptTooLong));
}

bool askpass_prompt_is_confirm(std::string_view prompt, std::string_view kind) {
  return kind == "confirm" || prompt.find("(yes/no/[fingerprint])") != std::string_view::npos ||
         prompt.find("(yes/no)") != std::string_view::npos;
}

std::optional<int> askpass_client_main(const std::vector<std::string>& args) {
  const char* address_text = std::getenv("ORVEX_SSH_ASKPASS_ADDRESS");
  if (!address_text || !is_valid_utf8(address_text)) return std::nullopt;
  socklen_t length = 0;
  auto address = parse_socket_address(address_text, length);
  if (!address || !is_loopback(*address)) return 1;
  platform::UniqueFd fd = connect_within(*address, length, 3s);
  if (!fd) return 1;
  set_timeouts(fd.get(), 130s, 3s);

  std::string prompt = args.size() > 1 ? args[1] : std::string("SSH authentication");
  const char* kind = std::getenv("SSH_ASKPASS_PROMPT");
  bool confirm = askpass_prompt_is_confirm(prompt, kind ? kind : "");
  const char* secret = std::getenv("ORVEX_SSH_ASKPASS_SECRET");
  if (!secret || !is_valid_utf8(secret)) return 1;

  auto request = json::to_json(records::AskpassRequest{secret, prompt, confirm});
  if (!request.ok() || !write_all(fd.get(), *request + "\n")) return 1;
  auto line = askpass_read_line(fd.get());
  if (!line.ok()) return 1;
  auto answer = json::parse(*line);
  if (!answer.ok() || !answer->is_string()) return 1;
  std::string out = answer->as_string() + "\n";
  for (std::string_view rest = out; !rest.empty();) {
    ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (confirm) return answer->as_string() == "yes" ? 0 : 1;
  return 0;
}

}  // namespace orvex::remote_ssh
