// A child started with /bin/sh -c in a process group of its own, ended (the
// whole group, by its id) when the test is done.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace orvex::test {

class SpawnedTree {
 public:
  explicit SpawnedTree(const std::string& script, char* const* env = environ) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), env) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
  }
  ~SpawnedTree() { stop(); }
  SpawnedTree(const SpawnedTree&) = delete;
  SpawnedTree& operator=(const SpawnedTree&) = delete;

  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls `done` every 20 ms for at most `seconds`.
inline bool wait_for(const std::function<bool()>& done, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace orvex::test
