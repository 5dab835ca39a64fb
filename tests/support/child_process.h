// Runs a real child process for a test and collects what it printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvex::test {

struct ChildResult {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ChildOptions {
  // Environment changes over the test's own: a value sets, nullopt unsets.
  std::map<std::string, std::optional<std::string>> env;
  int timeout_ms = 20000;
};

// argv[0] is the program path. The child's stdin is /dev/null.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A child that keeps running while the test talks to it: lines to its
// standard input, lines read from its standard output. Stopped by its pid
// (SIGTERM, then SIGKILL) when the object goes.
class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& argv);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Writes `line` and a line break; false when the child no longer reads.
  bool send_line(const std::string& line);
  // Closes the child's standard input.
  void close_input();
  // The next output line, waiting at most `timeout_ms`; nothing at the end of
  // its output or on the time-out.
  std::optional<std::string> read_line(int timeout_ms = 20000);
  // Waits for the child to exit; its exit code, -1 when killed by a signal
  // (or still running at the time-out: `ended` tells which).
  int wait_exit(int timeout_ms = 20000);
  // The child has exited and was reaped.
  bool ended() const { return reaped_; }

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int exit_code_ = -1;
  std::string buffered_;
};

}  // namespace orvex::test
