/*
 * Starts a child on a terminal's slave descriptor and then handles it through two things: a
 * platform process object, which yields the exit status, and a pidfd, which is used to kill it and
 * to see whether it has ended. start_child creates both and hands them to a WinChild. Killers
 * cloned from it carry their own duplicate of the pidfd, so they can be used and destroyed
 * independently of the child. Polling the pidfd does not reap the process; the status comes from
 * the process object.
 */
#include "conpty/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/managed_child.h"
#include "platform/os_error.h"

namespace orvex::conpty {

namespace {

// A pidfd goes on naming this one process even if its pid is later reused. Returns -1 with errno
// set on failure.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int signal_pidfd(int fd) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }
// A missing descriptor stays -1. The copy is close-on-exec so that programs started later do not
// inherit it.
int duplicate_fd(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// A pidfd turns readable when its process ends. The deadline is fixed once, so a 500 ms wait
// interrupted by a signal after 200 ms goes on for the remaining 300.
bool pidfd_exited_within(int fd, std::chrono::milliseconds timeout) {
  if (fd < 0) return false;
  pollfd item{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at zero because poll takes a negative timeout as waiting without end.
    int rc = ::poll(&item, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

Result<ChildExitStatus> exit_status_of(const platform::ExitStatus& status) {
  // Neither an exit code nor a signal means the status could not be collected, which is reported
  // as the system's "no child" error.
  if (!status.code && status.signal == 0) return make_error(platform::os_error_text(ECHILD));
  return ChildExitStatus{static_cast<uint32_t>(status.code_or_signal())};
}

}  // namespace

// ---------------------------------------------------------------- killer

WinChildKiller::~WinChildKiller() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::string WinChildKiller::debug_text() const {
  return "WinChildKiller { proc: " + std::to_string(pid_) + " }";
}

// Reports failures, unlike WinChild::kill: a killer without a descriptor gives the EBADF text, and
// a process already reaped gives the system's error.
Status WinChildKiller::kill() {
  if (pidfd_ < 0) return make_error(platform::os_error_text(EBADF));
  if (signal_pidfd(pidfd_) != 0) return make_error(platform::last_os_error_text());
  return ok_status();
}

// If duplicating fails, the new killer holds -1 and its kill() returns the error.
std::unique_ptr<ProcessKiller> WinChildKiller::clone_killer() const {
  return std::make_unique<WinChildKiller>(duplicate_fd(pidfd_), pid_);
}

bool WinChildKiller::exited_within(std::chrono::milliseconds timeout) const {
  return pidfd_exited_within(pidfd_, timeout);
}

// ---------------------------------------------------------------- child

WinChild::WinChild(std::unique_ptr<platform::ChildProcess> process, int pidfd)
    : process_(std::move(process)), pidfd_(pidfd), pid_(process_->pid()) {}

WinChild::~WinChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::string WinChild::debug_text() const { return "WinChild { proc: " + std::to_string(pid_) + " }"; }

Status WinChild::kill() {
  std::lock_guard lock(mutex_);
  // The result is ignored on purpose of the return value: killing a child that has already ended
  // still returns ok.
  if (pidfd_ >= 0) signal_pidfd(pidfd_);
  return ok_status();
}

std::unique_ptr<ProcessKiller> WinChild::clone_killer() const {
  std::lock_guard lock(mutex_);
  return std::make_unique<WinChildKiller>(duplicate_fd(pidfd_), pid_);
}

bool WinChild::exited_within(std::chrono::milliseconds timeout) const {
  return pidfd_exited_within(pidfd_, timeout);
}

void WinChild::wait_ended() { process_->wait_ended(); }

// An empty result means the child is still running.
std::optional<ChildExitStatus> WinChild::try_wait() {
  auto status = process_->try_wait();
  if (!status) return std::nullopt;
  auto code = exit_status_of(*status);
  // An ended child whose status was lost still counts as ended.
  return code.ok() ? *code : ChildExitStatus{};
}

// A lost status is an error here, while try_wait turns it into a default status.
Result<ChildExitStatus> WinChild::wait() { return exit_status_of(process_->wait()); }

std::optional<uint32_t> WinChild::process_id() const {
  if (pid_ <= 0) return std::nullopt;
  return static_cast<uint32_t>(pid_);
}

// ---------------------------------------------------------------- start

Result<std::unique_ptr<WinChild>> start_child(int slave_fd, const ChildCommand& command) {
  // Comes before the spawn, so an argument holding a NUL fails with no process started and without
  // the execve wording below.
  PreparedCommand prepared = TRY(command.prepare());
  // Builds messages such as: execve `"/bin/sh"` in cwd `Some("/tmp")` failed: reason. An absent
  // folder shows as None.
  auto failure = [&](const std::string& reason) {
    return make_error("execve `" + debug_quoted(prepared.program) + "` in cwd `" +
                      (prepared.cwd ? "Some(" + debug_quoted(*prepared.cwd) + ")" : std::string("None")) +
                      "` failed: " + reason);
  };

  platform::ChildCommand managed;
  managed.program = prepared.program;
  managed.argv0 = prepared.argv.front();
  // Skipping the first element is valid because prepare() puts argv[0] there in both forms.
  managed.args.assign(prepared.argv.begin() + 1, prepared.argv.end());
  managed.cwd = prepared.cwd;
  managed.env = prepared.envp;
  managed.stdin_stream = platform::Stdio::from_fd(slave_fd);
  managed.stdout_stream = platform::Stdio::from_fd(slave_fd);
  managed.stderr_stream = platform::Stdio::from_fd(slave_fd);
  // Only the leader of a session can take a controlling terminal, so the next setting depends on
  // this one.
  managed.new_session = true;
  managed.controlling_terminal = true;

  auto started = platform::spawn_managed_child(std::move(managed));
  if (!started) return failure(started.error());
  std::unique_ptr<platform::ChildProcess> process = std::move(started).value();
  // The child is ours and not reaped yet, so its pid still names it.
  int pidfd = open_pidfd(process->pid());
  if (pidfd < 0) {
    // The error text is read first, because the kill and wait that follow can change errno.
    std::string reason = platform::last_os_error_text();
    ::kill(process->pid(), SIGKILL);
    // Reaps the killed child so that it does not stay behind as a zombie.
    process->wait();
    return failure(reason);
  }
  // From here the WinChild owns the pidfd and closes it in its destructor.
  return std::make_unique<WinChild>(std::move(process), pidfd);
}

}  // namespace orvex::conpty
