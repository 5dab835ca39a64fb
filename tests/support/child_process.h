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

}  // namespace orvex::test
