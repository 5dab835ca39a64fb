/*
 * Starts a git daemon as a child process on a free loopback port and waits until it accepts
 * connections. The constructor forks and polls, url() builds addresses from the chosen port, and
 * the destructor ends the process group; a positive `pid_` marks a child still to be stopped.
 */
#include "support/git_daemon.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace orvex::test {

namespace {

int free_loopback_port() {
  int port = 0;
  int fd = listen_on_loopback(&port);
  // Closed so that the daemon can bind the port itself.
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace

GitDaemon::GitDaemon(const std::filesystem::path& base) {
  std::filesystem::create_directories(base);
  port_ = free_loopback_port();
  std::vector<std::string> args = {
      "/usr/bin/git", "daemon",       "--listen=127.0.0.1",    "--port=" + std::to_string(port_),
      "--reuseaddr",  "--export-all", "--enable=receive-pack", "--base-path=" + base.string(),
      base.string()};
  // The pointers refer to the strings in `args`, which must not change before execv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // At most 1000 rounds with 10 ms sleeps, so about ten seconds.
  for (int i = 0; i < 1000 && !loopback_accepts(port_); ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // it could not start
      // waitpid has already reaped the child, so the destructor must not signal that pid.
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

GitDaemon::~GitDaemon() {
  if (pid_ <= 0) return;
  // The daemon forks a child per connection into its own group.
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string GitDaemon::url(const std::string& path) const {
  return "git://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace orvex::test
