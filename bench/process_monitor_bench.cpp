// The process monitor's pass over 500 owned processes against
// `ps -e -o pid,ppid,rss,time` in the same run, and the debug inspector's
// local evidence of a 2 MiB transcript against `jq -c .` on the same file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug_inspector/local_evidence.h"
#include "peer_timing.h"
#include "platform/process_snapshot.h"
#include "process_stats/process_stats.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;

int main() {
  // Ten owned roots with 49 sleeping children each: 500 processes.
  std::vector<pid_t> roots;
  // Each root adds itself and 49 children: 10 × 50 = 500.
  for (int r = 0; r < 10; ++r) {
    pid_t pid = fork();
    if (pid == 0) {
      // Makes the root the leader of its own process group. The children forked below inherit the
      // group, which lets `kill(-r, ...)` at the end reach them all.
      setpgid(0, 0);
      for (int c = 0; c < 49; ++c)
        if (fork() == 0) {
          execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
          // Reached only when `sleep` could not be executed; without it the child would go on
          // forking from the loop.
          _exit(127);
        }
      // Keeps the root alive as the parent of its sleepers until the group is killed.
      pause();
      _exit(0);
    }
    roots.push_back(pid);
  }
  orvex::process_stats::MonitorInputs inputs;
  for (std::size_t i = 0; i < roots.size(); ++i)
    inputs.owned.push_back({"t" + std::to_string(i), static_cast<std::uint32_t>(roots[i]), std::nullopt, "/", "terminal", 0});
  inputs.app_pid = static_cast<std::uint32_t>(getpid());
  // The roots fork on their own time, so poll until the whole tree is visible: 200 tries 50 ms
  // apart, about 10 s. After that the bench goes on with what there is, and the count printed
  // below shows how many were measured.
  for (int wait = 0; wait < 200; ++wait) {
    std::vector<std::uint32_t> pids;
    for (auto r : roots) pids.push_back(static_cast<std::uint32_t>(r));
    auto list = orvex::platform::process_tree_list(pids);
    if (list.ok() && list->size() >= 500) break;
    usleep(50'000);
  }
  // One object serves all the passes, so whatever it keeps from one pass is there for the next.
  orvex::process_stats::ProcessStats stats;
  std::size_t processes = 0;
  auto pass = [&] {
    auto result = orvex::process_stats::collect_process_monitor_stats(stats, inputs);
    // Reset on each pass, so the printed number is the last pass's count and not the sum of ten.
    processes = 0;
    for (const auto& tree : result->owned) processes += tree.processes;
  };
  // An untimed first pass, as `ps` gets below.
  pass();
  const double ours = median_of(9, pass);
  // `-e` lists every process on the machine, so on a busy host the peer handles more than the 500
  // owned ones.
  const std::vector<std::string> ps = {"ps", "-e", "-o", "pid,ppid,rss,time"};
  run_quietly(ps, 0);
  const double peer = median_of(9, [&] { run_quietly(ps, 0); });
  // A negative pid signals the whole group, which takes the sleepers down with their root. Only
  // the roots are children of this process, so only they are waited for.
  for (auto r : roots) kill(-r, SIGKILL);
  for (auto r : roots) waitpid(r, nullptr, 0);
  std::printf("process monitor pass over %zu owned processes\n", processes);
  std::printf("  process_monitor_stats           %8.4f s\n", ours);
  std::printf("  ps -e -o pid,ppid,rss,time      %8.4f s\n", peer);
  std::printf("  ratio to ps                     %.2fx   (target <= 1.0x)\n", ours / peer);

  // A Claude transcript of exactly 2 MiB.
  const char* tmp = std::getenv("TMPDIR");
  // The pid in the name keeps runs at the same time apart.
  fs::path account = fs::path(tmp ? tmp : "/tmp") / ("orvex-bench-account-" + std::to_string(getpid()));
  fs::create_directories(account / "projects" / "p");
  fs::path file = account / "projects" / "p" / "S1.jsonl";
  {
    // The enclosing block closes the stream, so the file is complete on disk before anything reads
    // it.
    std::ofstream out(file, std::ios::binary);
    std::size_t written = 0;
    for (int n = 0; written < 2'097'152 - 400; ++n) {
      std::string line = R"({"type":"assistant","sessionId":"S1","timestamp":"2026-01-01T00:00:00Z","message":{"id":"m)" +
                         std::to_string(n % 900) +
                         R"(","model":"claude-sonnet-4.6","usage":{"input_tokens":12,"output_tokens":340,"cache_read_input_tokens":9000,"cache_creation_input_tokens":120}},"text":"lorem ipsum dolor sit amet"})" "\n";
      out << line;
      written += line.size();
    }
    // Fills the rest with spaces and one newline to reach the exact size; JSON readers skip blanks
    // between values.
    out << std::string(2'097'152 - written - 1, ' ') << "\n";
  }
  std::size_t measurements = 0;
  auto read = [&] {
    auto evidence = orvex::debug_inspector::debug_inspector_scan_transcript(orvex::records::Provider::claude, account,
                                                                            "default", "S1");
    // A failed scan shows up as 0 measurements in the report.
    measurements = evidence.ok() ? evidence->measurements.size() : 0;
  };
  read();
  const double ours_read = median_of(9, read);
  const std::vector<std::string> jq = {"jq", "-c", ".", file.string()};
  run_quietly(jq, 0);
  const double jq_s = median_of(9, [&] { run_quietly(jq, 0); });
  std::printf("local evidence of a %zu-byte transcript (%zu measurements)\n", static_cast<std::size_t>(fs::file_size(file)), measurements);
  std::printf("  debug_inspector_local_evidence  %8.4f s\n", ours_read);
  std::printf("  jq -c .                         %8.4f s\n", jq_s);
  std::printf("  ratio to jq                     %.2fx   (target <= 0.5x)\n", ours_read / jq_s);
  fs::remove_all(account);
  return 0;
}
