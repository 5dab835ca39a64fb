// The peer figure of the JSON benchmarks: `jq -c .` run on a file, its
// output going to `out` (or thrown away), timed by the benchmark loop.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace orvex::bench {

// Runs jq once; false when it could not run or failed.
inline bool run_jq_compact(const std::filesystem::path& in, const std::filesystem::path& out = "/dev/null") {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    execlp("jq", "jq", "-c", ".", in.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The benchmark body for jq on `in`, bytes counted as `bytes` per run.
inline void jq_compact_loop(benchmark::State& state, const std::filesystem::path& in, std::size_t bytes,
                            const std::filesystem::path& out = "/dev/null") {
  for (auto _ : state) {
    if (!run_jq_compact(in, out)) {
      state.SkipWithError("jq did not run");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace orvex::bench
