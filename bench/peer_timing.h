// Timing helpers of the benchmarks that compare a figure of ours with a peer
// tool run in the same process: wall-clock seconds of one run, the median of
// several, and a peer command run from an argument vector with its output
// read and thrown away.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvex::bench {

inline double seconds_of(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median_of(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(seconds_of(run));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs a command, its output read and thrown away by this process; false when
// it failed to run or exited above `highest_ok` (grep answers 1 for files
// without a match). The output goes through a pipe, never /dev/null: GNU grep
// sees a /dev/null output and stops at its first match, so it would skip the
// very reading it is here to be timed on.
inline bool run_quietly(const std::vector<std::string>& argv, int highest_ok = 1) {
  std::fflush(stdout);
  int out[2];
  if (pipe(out) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  static char sink[1 << 16];
  while (true) {
    ssize_t n = read(out[0], sink, sizeof sink);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= highest_ok;
}

}  // namespace orvex::bench
