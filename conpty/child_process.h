// A program started on a pseudo terminal, and the handles that wait for it
// and end it. Children run as managed children of the program (they end with
// it), and are signalled through pidfds, so a reused pid is never hit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "conpty/child_command.h"

namespace orvex::platform {
class ChildProcess;
}

namespace orvex::conpty {

// The exit code: a normal exit gives its status, death by signal N gives
// 128 + N.
struct ChildExitStatus {
  uint32_t code = 0;
};

class ProcessKiller {
 public:
  virtual ~ProcessKiller() = default;
  virtual std::string debug_text() const = 0;
  virtual Status kill() = 0;
  virtual std::unique_ptr<ProcessKiller> clone_killer() const = 0;
  // Waits up to `timeout` for the process to end; true once it has.
  virtual bool exited_within(std::chrono::milliseconds timeout) const = 0;
};

// Ends one child from anywhere; owns its own pidfd.
class WinChildKiller : public ProcessKiller {
 public:
  WinChildKiller(int pidfd, pid_t pid) : pidfd_(pidfd), pid_(pid) {}
  ~WinChildKiller() override;
  WinChildKiller(const WinChildKiller&) = delete;
  WinChildKiller& operator=(const WinChildKiller&) = delete;

  std::string debug_text() const override;
  // SIGKILL through the pidfd; the system's error when that fails.
  Status kill() override;
  std::unique_ptr<ProcessKiller> clone_killer() const override;
  bool exited_within(std::chrono::milliseconds timeout) const override;

 private:
  int pidfd_;
  pid_t pid_;
};

class WinChild : public ProcessKiller {
 public:
  WinChild(std::unique_ptr<platform::ChildProcess> process, int pidfd);
  // The process keeps running; it is still reaped when it ends.
  ~WinChild() override;
  WinChild(const WinChild&) = delete;
  WinChild& operator=(const WinChild&) = delete;

  std::string debug_text() const override;
  // Always succeeds (a child that already ended is fine).
  Status kill() override;
  std::unique_ptr<ProcessKiller> clone_killer() const override;
  bool exited_within(std::chrono::milliseconds timeout) const override;

  // The status once the child has ended, nothing while it runs.
  std::optional<ChildExitStatus> try_wait();
  // Blocks until the child has ended; an error when its status is unknown.
  Result<ChildExitStatus> wait();
  // Blocks until the child has ended without reaping it (its pid stays
  // taken until wait).
  void wait_ended();
  std::optional<uint32_t> process_id() const;
  int raw_handle() const { return pidfd_; }

 private:
  std::unique_ptr<platform::ChildProcess> process_;
  mutable std::mutex mutex_;
  int pidfd_;
  pid_t pid_;
};

// Starts the command as a managed child with `slave_fd` as its controlling
// terminal and standard streams, in a new session (so its own group).
Result<std::unique_ptr<WinChild>> start_child(int slave_fd, const ChildCommand& command);

}  // namespace orvex::conpty
