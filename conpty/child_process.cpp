#include "conpty/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include "common/os_error.h"

namespace orvex::conpty {

namespace {

ChildExitStatus status_from(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {static_cast<uint32_t>(info.si_status)};
  return {static_cast<uint32_t>(128 + info.si_status)};
}

int duplicate_fd(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool pidfd_exited_within(int fd, std::chrono::milliseconds timeout) {
  if (fd < 0) return false;
  pollfd item{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int rc = ::poll(&item, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

// Writes the errno of a failed step to the parent and ends the child.
[[noreturn]] void child_fail(int report_fd) {
  int code = errno;
  ssize_t ignored = ::write(report_fd, &code, sizeof code);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

// ---------------------------------------------------------------- killer

WinChildKiller::~WinChildKiller() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::string WinChildKiller::debug_text() const {
  return "WinChildKiller { proc: " + std::to_string(pid_) + " }";
}

Status WinChildKiller::kill() {
  if (pidfd_ < 0) return make_error(os_error_text(EBADF));
  if (::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) != 0) return make_error(last_os_error_text());
  return ok_status();
}

std::unique_ptr<ProcessKiller> WinChildKiller::clone_killer() const {
  return std::make_unique<WinChildKiller>(duplicate_fd(pidfd_), pid_);
}

bool WinChildKiller::exited_within(std::chrono::milliseconds timeout) const {
  return pidfd_exited_within(pidfd_, timeout);
}

// ---------------------------------------------------------------- child

bool WinChild::exited_within(std::chrono::milliseconds timeout) const {
  {
    std::lock_guard lock(mutex_);
    if (status_) return true;
  }
  return pidfd_exited_within(pidfd_, timeout);
}

WinChild::~WinChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::string WinChild::debug_text() const { return "WinChild { proc: " + std::to_string(pid_) + " }"; }

Status WinChild::kill() {
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (status_) return ok_status();
    fd = duplicate_fd(pidfd_);
  }
  if (fd >= 0) {
    ::pidfd_send_signal(fd, SIGKILL, nullptr, 0);
    ::close(fd);
  }
  return ok_status();
}

std::unique_ptr<ProcessKiller> WinChild::clone_killer() const {
  std::lock_guard lock(mutex_);
  return std::make_unique<WinChildKiller>(duplicate_fd(pidfd_), pid_);
}

std::optional<ChildExitStatus> WinChild::reap(bool block, int* error) {
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (status_) return status_;
    fd = duplicate_fd(pidfd_);
  }
  if (fd < 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info,
                  WEXITED | (block ? 0 : WNOHANG));
  } while (rc != 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  std::lock_guard lock(mutex_);
  if (status_) return status_;  // another waiter reaped it first
  if (rc != 0) {
    if (error) *error = saved;
    return std::nullopt;
  }
  if (info.si_pid == 0) return std::nullopt;  // still running
  status_ = status_from(info);
  return status_;
}

std::optional<ChildExitStatus> WinChild::try_wait() { return reap(false, nullptr); }

Result<ChildExitStatus> WinChild::wait() {
  int error = 0;
  auto status = reap(true, &error);
  if (status) return *status;
  return make_error(os_error_text(error ? error : ECHILD));
}

std::optional<uint32_t> WinChild::process_id() const {
  if (pid_ <= 0) return std::nullopt;
  return static_cast<uint32_t>(pid_);
}

// ---------------------------------------------------------------- start

Result<std::unique_ptr<WinChild>> start_child(int slave_fd, const ChildCommand& command,
                                              const ChildJob* job) {
  PreparedCommand prepared = TRY(command.prepare());

  // Everything the child touches is built here, before the fork.
  std::vector<char*> argv;
  for (auto& item : prepared.argv) argv.push_back(item.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& item : prepared.envp) envp.push_back(item.data());
  envp.push_back(nullptr);
  const char* program = prepared.program.c_str();
  const char* folder = prepared.cwd ? prepared.cwd->c_str() : nullptr;

  auto failure = [&](int code) {
    return make_error("execve `" + debug_quoted(prepared.program) + "` in cwd `" +
                      (prepared.cwd ? "Some(" + debug_quoted(*prepared.cwd) + ")" : std::string("None")) +
                      "` failed: " + os_error_text(code));
  };

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failure(errno);

  // The child must not run any of our handlers before it resets them.
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    if (::setsid() < 0) child_fail(report[1]);
    if (::ioctl(slave_fd, TIOCSCTTY, 0) != 0) child_fail(report[1]);
    for (int target = 0; target < 3; ++target)
      if (::dup2(slave_fd, target) < 0) child_fail(report[1]);
    if (job && job->in_child) {
      job->in_child();
      if (::getppid() != parent) ::_exit(127);
    }
    if (folder && ::chdir(folder) != 0) child_fail(report[1]);
    // Nothing of ours leaks into the child beyond its three streams.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv.data(), envp.data());
    child_fail(report[1]);
  }
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return failure(fork_error);
  }

  int pidfd = ::pidfd_open(pid, 0);
  int pidfd_error = errno;
  if (job && job->adopt) job->adopt(pid);

  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    // The child never reached the program; collect it.
    if (pidfd >= 0) ::close(pidfd);
    int ignored;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return failure(child_error);
  }
  if (pidfd < 0) {
    ::kill(pid, SIGKILL);
    int ignored;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return failure(pidfd_error);
  }
  return std::make_unique<WinChild>(pidfd, pid);
}

}  // namespace orvex::conpty
