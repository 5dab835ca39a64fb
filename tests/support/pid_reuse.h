// Forcing a pid to be reused: a process of the test's own started with a
// chosen pid (clone3 with set_tid, which needs the rights to choose one).
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace orvex::test {

// The first fields of the kernel's clone3 arguments, up to set_tid_size.
struct CloneArgs {
  std::uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid, set_tid_size;
};

// Starts `setsid sleep 300` as a child of the test with exactly this pid;
// -errno when the pid cannot be chosen (EPERM without the rights, EEXIST
// when the pid is taken). The caller stops it by its pid.
inline pid_t start_sleeper_with_pid(pid_t wanted) {
  CloneArgs args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<std::uint64_t>(&wanted);
  args.set_tid_size = 1;
  long pid = ::syscall(SYS_clone3, &args, sizeof args);
  if (pid < 0) return -errno;
  if (pid == 0) {
    ::setsid();
    ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return static_cast<pid_t>(pid);
}

// Waits until the clock has moved past the start time (in clock ticks since
// boot) of the process `identity` ("pid:start time") names: a start time is
// only that fine, and a pid is never reused sooner outside a test.
inline void wait_past_start_of(const std::string& identity) {
  const std::uint64_t start = std::stoull(identity.substr(identity.find(':') + 1));
  const long ticks = ::sysconf(_SC_CLK_TCK);
  while (true) {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    std::uint64_t elapsed = static_cast<std::uint64_t>(now.tv_sec) * ticks + static_cast<std::uint64_t>(now.tv_nsec) / (1000000000L / ticks);
    if (elapsed > start + 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// True when the error says this process may not choose pids here.
inline bool cannot_choose_pids(pid_t result) { return result == -EPERM || result == -ENOSYS || result == -EEXIST; }

}  // namespace orvex::test
