// A 16 MiB host reply through a machine's SSH forward (remote_request, its
// forward already running) beside curl fetching the same reply through a
// plain "ssh -N -L" of the same sshd, in the same run. The sshd, its keys
// and the client's configuration live in a temporary folder; the client is
// the real ssh behind a wrapper that adds "-F" with that configuration.
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "remote/remote_connections.h"
#include "remote/remote_machines.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Times the same HTTP reply over two SSH forwards and prints the mean of each with their ratio.
// main() first makes keys, an sshd and an ssh wrapper, then an HTTP server and the machine entry
// that names its port; one request opens the first forward, the second tunnel starts, and the
// timed rounds alternate. Files, PATH and XDG_DATA_HOME have to be in place before the first
// request. free_port() binds port 0 so that the kernel picks a number, then closes the socket so
// that another process can bind it.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Takes an absolute path, as execv does not search PATH. The child gets SIGTERM when its parent
// ends, so an early return from main() ends it too. A returned pid does not mean that the child is
// ready.
pid_t start(const std::vector<std::string>& argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  char pattern[] = "/tmp/orvex-forward-bench-XXXXXX";
  const fs::path d = ::mkdtemp(pattern);
  if (::geteuid() == 0) fs::create_directories("/run/sshd");
  for (const char* key : {"host_key", "id_ed25519"})
    if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + (d / key).string()).c_str()) != 0) return 1;
  fs::copy_file(d / "id_ed25519.pub", d / "authorized_keys");
  const std::string user = orvex::platform::account_name().value_or("root");
  const int ssh_port = free_port();
  write(d / "sshd_config", "ListenAddress 127.0.0.1\nHostKey " + (d / "host_key").string() +
                               "\nUsePAM no\nStrictModes no\nPermitRootLogin yes\nAuthorizedKeysFile " +
                               (d / "authorized_keys").string() + "\nLogLevel QUIET\nPidFile none\n");
  std::string host_key;
  std::getline(std::ifstream(d / "host_key.pub"), host_key);
  // ssh looks up a host on a port other than 22 as "[host]:port". With the key known beforehand it
  // has nothing to ask.
  write(d / "known_hosts", "[127.0.0.1]:" + std::to_string(ssh_port) + " " + host_key + "\n");
  write(d / "ssh_config", "Host *\n  UserKnownHostsFile " + (d / "known_hosts").string() +
                              "\n  IdentityFile " + (d / "id_ed25519").string() + "\n  IdentitiesOnly yes\n  User " +
                              user + "\n");
  fs::create_directories(d / "bin");
  // The absolute path matters: bin comes first in PATH below, so a plain ssh would start this
  // wrapper again.
  write(d / "bin" / "ssh", "#!/bin/sh\nexec /usr/bin/ssh -F '" + (d / "ssh_config").string() + "' \"$@\"\n");
  fs::permissions(d / "bin" / "ssh", fs::perms::owner_all);
  ::setenv("PATH", ((d / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
  ::setenv("XDG_DATA_HOME", d.c_str(), 1);
  // -D keeps sshd in the foreground, so this pid is the server itself and stop() can end and reap
  // it.
  pid_t sshd = start({"/usr/sbin/sshd", "-D", "-f", (d / "sshd_config").string(), "-p", std::to_string(ssh_port)});

  // 11 characters before the text and 2 after it make 13, so the reply is exactly 16,777,216 bytes
  // and its text 16,777,203.
  const std::string reply = R"({"result":")" + std::string(16 * 1024 * 1024 - 13, 'x') + "\"}";
  httplib::Server host;
  host.Post("/rpc", [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
  const int host_port = host.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { host.listen_after_bind(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const std::string token(43, 't');
  fs::create_directories(d / "com.orvex.desktop");
  // The id "m" is the one the requests name; port is that of sshd and remotePort that of the HTTP
  // server behind it.
  write(d / "com.orvex.desktop" / "remote-machines.json",
        R"([{"id":"m","name":"bench","endpoint":"ssh://x","environmentId":"e","token":")" + token +
            R"(","ssh":{"target":")" + user + R"(@127.0.0.1","port":)" + std::to_string(ssh_port) +
            R"(,"remotePort":)" + std::to_string(host_port) + "}}]");
  orvex::remote::RemoteConnections state;
  auto warm = orvex::remote::remote_request(state, "m", "files.read", orvex::json::Value(nullptr));
  if (!warm.ok()) {
    std::fprintf(stderr, "remote_request: %s\n", warm.error().c_str());
    // Ends without running destructors; a return would destroy the still joinable thread, which
    // calls std::terminate.
    std::_Exit(1);
  }

  const int local_port = free_port();
  pid_t tunnel = start({"/usr/bin/ssh", "-F", (d / "ssh_config").string(), "-N", "-L",
                        "127.0.0.1:" + std::to_string(local_port) + ":127.0.0.1:" + std::to_string(host_port), "-p",
                        std::to_string(ssh_port), "--", user + "@127.0.0.1"});
  const std::string curl = "curl -s -o /dev/null -X POST -d '{}' http://127.0.0.1:" + std::to_string(local_port) + "/rpc";
  // curl fails until the tunnel listens, so it gets up to 100 tries with 100 ms after each
  // failure.
  for (int i = 0; i < 100 && std::system((curl + " 2>/dev/null").c_str()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  constexpr int kRounds = 10;
  double ours = 0, theirs = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto t = Clock::now();
    auto r = orvex::remote::remote_request(state, "m", "files.read", orvex::json::Value(nullptr));
    ours += seconds_since(t);
    if (!r.ok() || r->as_string().size() != reply.size() - 13) return 1;
    t = Clock::now();
    if (std::system(curl.c_str()) != 0) return 1;
    theirs += seconds_since(t);
  }
  std::printf("16 MiB host reply, mean of %d: remote_request through the forward %.1f ms, "
              "curl through ssh -N -L %.1f ms (ratio %.2f, target at most 1.5)\n",
              kRounds, ours * 1000 / kRounds, theirs * 1000 / kRounds, ours / theirs);
  // The clients of sshd go first, then the HTTP server, whose stop() lets listen_after_bind return
  // so that join() can end. sshd and the folder with its files come last.
  stop(tunnel);
  state.shutdown();
  host.stop();
  serving.join();
  stop(sshd);
  fs::remove_all(d);
  return 0;
}
