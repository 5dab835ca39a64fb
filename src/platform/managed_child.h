// Managed children: every external program the core starts runs in its own
// process group, dies with the program (a parent-death signal plus a small
// watchdog process that kills every managed group, its descendants and
// strays marked by the environment when the program's end of its socket
// closes), and is stopped as a whole tree by kill_process_tree.
//
// A child is started with vfork (the program's pages are not copied): it
// puts itself in its own group (or session), arms the parent-death signal
// and tells the watchdog its group before it calls execve. Argument vectors
// only; no shell is involved unless the caller runs one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace orvex::platform {

// How one standard stream of the child is connected.
struct Stdio {
  enum class Mode { Null, Inherit, Pipe, Fd };
  Mode mode = Mode::Null;
  int fd = -1;  // for Mode::Fd: duplicated onto the stream; the caller keeps its fd

  static Stdio null() { return {Mode::Null, -1}; }
  static Stdio inherit() { return {Mode::Inherit, -1}; }
  static Stdio pipe() { return {Mode::Pipe, -1}; }
  static Stdio from_fd(int fd) { return {Mode::Fd, fd}; }
};

struct ChildCommand {
  // A path, or a bare name looked up in the PATH of `env` (else the
  // program's own PATH).
  std::string program;
  std::vector<std::string> args;      // argv[1...]
  std::optional<std::string> argv0;   // argv[0]; the program text when absent
  std::optional<std::string> cwd;
  std::optional<std::vector<std::string>> env;  // "NAME=value"; the program's own when absent
  Stdio stdin_stream = Stdio::null();
  Stdio stdout_stream = Stdio::null();
  Stdio stderr_stream = Stdio::null();
  // A new session instead of a new process group; with a terminal on
  // standard input that terminal becomes the child's controlling terminal.
  bool new_session = false;
  bool controlling_terminal = false;
};

struct ExitStatus {
  std::optional<int> code;  // exit code when the child exited
  int signal = 0;           // the signal that ended it, else 0
  // The exit code, or 128 + the signal number.
  int code_or_signal() const { return code ? *code : 128 + signal; }
  bool success() const { return code && *code == 0; }
};

// A started child. Owns its pipes and reaps the child; one thread may wait
// while others poll. Dropping an unreaped child leaves a thread that waits
// for it (its input is closed first); it is not killed.
class ChildProcess {
 public:
  ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out, UniqueFd err);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // "pid:start time" of the child (as process_identity gives it), read
  // before anyone could reap it; what kill_process_tree checks.
  const std::string& identity() const { return identity_; }
  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // Blocks until the child has ended; reaps it.
  ExitStatus wait();
  // Blocks until the child has ended without reaping it: its pid stays
  // taken until wait() (a record naming the pid can be dropped first).
  void wait_ended();
  // Waits at most `timeout`; nothing when the child still runs.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  std::optional<ExitStatus> try_wait() { return wait_for(std::chrono::milliseconds(0)); }

 private:
  std::optional<ExitStatus> reap(bool block);

  pid_t pid_;
  std::string identity_;
  UniqueFd pidfd_;
  UniqueFd stdin_, stdout_, stderr_;
  std::mutex mutex_;
  std::optional<ExitStatus> status_;
};

// Starts the command as a managed child. Errors are the operating system's
// text ("No such file or directory (os error 2)").
Result<std::unique_ptr<ChildProcess>> spawn_managed_child(ChildCommand command);

// Stops the process, its group (when it leads one) and its descendants,
// also those that started sessions of their own or were orphaned; returns
// once the process has ended (at most 2 s). Never signals pids 0 or 1, the
// program itself or the program's own group. Failures are ignored.
//
// `identity` is the process's "pid:start time" taken while it was known to
// be the caller's (ChildProcess::identity, process_identity before the
// child could be reaped): when the pid now names another process, or none,
// nothing is signalled. Each process is signalled through a pidfd opened
// before its start time is checked, so a pid reused meanwhile is never hit.
void kill_process_tree(std::uint32_t pid, std::string_view identity);
// The same for a child the caller holds.
inline void kill_process_tree(const ChildProcess& child) {
  kill_process_tree(static_cast<std::uint32_t>(child.pid()), child.identity());
}

// Ends what one process started without waiting: SIGKILL to `group`, to
// every process below `pid` or marked as its descendant, and to `pid` itself
// only when `pid_is_the_recorded_process` (a reaped pid may name another
// process by now; then only marked processes and a group no live process
// with that id could lead are signalled). The same protections as above.
void kill_process_job(std::uint32_t pid, std::uint32_t group, bool pid_is_the_recorded_process);

// The environment variable that marks every managed child and its
// descendants with the program instance and the child's pid.
inline constexpr const char* kManagedChildMarker = "ORVEX_JOB";

// The pid that this program instance's managed-child marker names in a
// process's environment block ("NAME=value" entries, each ended by a NUL);
// nothing without such a marker. Starts the watchdog when it does not run.
std::optional<std::uint32_t> managed_marker_pid(std::string_view environment_block);

// True while `pid` is a child that spawn_managed_child started and that has
// not been reaped yet.
bool started_by_spawner(std::uint32_t pid);

// Makes sure the watchdog runs (the first spawn does this too); an error
// when it could not be started, which every later spawn reports as well.
Status managed_child_job();

// Looks a bare program name up in a ":"-separated search path: the first
// regular file with an execute bit. A name with a "/" is returned as is.
std::optional<std::string> find_program_in_path(const std::string& name, const std::string& search_path);

// True when the file is a regular file with an execute bit.
bool is_executable_file(const std::string& path);

}  // namespace orvex::platform
