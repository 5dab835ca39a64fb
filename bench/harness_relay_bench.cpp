// Agent output relay throughput: 200 MB of short JSON lines from `cat`
// through the stdout line reader and the batcher (with the real event
// payload built for every batch), beside `cat` of the same file read through
// a plain pipe; the number of events against its bound; and a writer paced
// below 60 MB/s, whose events per second stay at about 62.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness/output_relay.h"
#include "platform/managed_child.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kFileBytes = 200ull << 20;

struct LineFile {
  fs::path folder;
  fs::path path;
  std::uint64_t bytes = 0;
};

// 200 MB of short JSON-RPC notification lines, made once per run and removed
// at exit. The record is never destroyed, so the exit handler (which runs
// after the destructors of statics made later than it) still finds it.
const LineFile& line_file() {
  static const LineFile* file = [] {
    auto* f = new LineFile;
    char pattern[] = "/tmp/orvex-relay-bench-XXXXXX";
    f->folder = ::mkdtemp(pattern);
    f->path = f->folder / "lines.jsonl";
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(line_file().folder, ec);
    });
    std::ofstream out(f->path, std::ios::binary);
    std::string block;
    for (int i = 0; i < 10000; ++i)
      block += "{\"jsonrpc\":\"2.0\",\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"token " +
               std::to_string(i) + "\"}}\n";
    while (f->bytes + block.size() <= kFileBytes) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      f->bytes += block.size();
    }
    return f;
  }();
  return *file;
}

double peak_rss_mb(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<orvex::platform::ChildProcess> start_cat() {
  orvex::platform::ChildCommand command;
  command.program = "cat";
  command.args = {line_file().path.string()};
  command.stdout_stream = orvex::platform::Stdio::pipe();
  auto child = orvex::platform::spawn_managed_child(std::move(command));
  return child.ok() ? std::move(child).value() : nullptr;
}

// Reader and batcher on one pipe; counts events and payload bytes.
struct RelayRun {
  std::uint64_t events = 0;
  std::uint64_t payload_bytes = 0;
  double seconds = 0;
  double reader_cpu_ms = 0;
  double batcher_cpu_ms = 0;
};

double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

RelayRun relay(orvex::platform::UniqueFd pipe) {
  orvex::harness::LineChannel lines;
  RelayRun run;
  auto started = clock_type::now();
  double batcher_cpu = thread_cpu_ms();
  std::thread reader([&lines, &run, pipe = std::move(pipe)]() mutable {
    double cpu = thread_cpu_ms();
    orvex::harness::harness_stdout_lines(std::move(pipe), lines);
    run.reader_cpu_ms = thread_cpu_ms() - cpu;
  });
  orvex::harness::run_line_batcher(lines, [&](orvex::harness::LineBatch& batch) {
    std::string payload = orvex::harness::stdout_payload("bench", batch);
    run.payload_bytes += payload.size();
    ++run.events;
  });
  run.batcher_cpu_ms = thread_cpu_ms() - batcher_cpu;
  lines.close_receiver();
  reader.join();
  run.seconds = std::chrono::duration<double>(clock_type::now() - started).count();
  return run;
}

void BM_CatThroughPipe(benchmark::State& state) {
  line_file();
  for (auto _ : state) {
    auto child = start_cat();
    if (!child) return state.SkipWithError("cat did not start");
    auto started = clock_type::now();  // from the start on, as for the relay
    auto out = child->take_stdout();
    std::uint64_t total = 0;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out.get(), buffer, sizeof buffer)) > 0;) total += static_cast<std::uint64_t>(n);
    child->wait();
    double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    state.SetIterationTime(seconds);
    state.counters["MB_per_s"] = static_cast<double>(total) / 1e6 / seconds;
    state.counters["cat_peak_rss_MB"] = peak_rss_mb(RUSAGE_CHILDREN);
  }
}
BENCHMARK(BM_CatThroughPipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HarnessStdoutRelay(benchmark::State& state) {
  const auto& file = line_file();
  for (auto _ : state) {
    auto child = start_cat();
    if (!child) return state.SkipWithError("cat did not start");
    RelayRun run = relay(child->take_stdout());
    child->wait();
    state.SetIterationTime(run.seconds);
    double bound = std::ceil(static_cast<double>(file.bytes) / (1 << 20)) + run.seconds / 0.016 + 1;
    state.counters["MB_per_s"] = static_cast<double>(file.bytes) / 1e6 / run.seconds;
    state.counters["events"] = static_cast<double>(run.events);
    state.counters["reader_cpu_ms"] = run.reader_cpu_ms;
    state.counters["batcher_cpu_ms"] = run.batcher_cpu_ms;
    state.counters["event_bound"] = bound;
    state.counters["peak_rss_MB"] = peak_rss_mb(RUSAGE_SELF);
    if (static_cast<double>(run.events) > bound) state.SkipWithError("more events than the bound");
  }
}
BENCHMARK(BM_HarnessStdoutRelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A writer paced at 50 MB/s for 3 s: the batcher emits at most one event per
// 16 ms, so no more than 63 events a second.
void BM_HarnessRelayPacedWriter(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return state.SkipWithError("pipe failed");
    orvex::platform::UniqueFd read_end(fds[0]), write_end(fds[1]);
    std::thread writer([fd = std::move(write_end)] {
      std::string chunk;
      while (chunk.size() < 50000) chunk += "{\"method\":\"item/delta\",\"params\":{\"delta\":\"x\"}}\n";
      auto start = clock_type::now();
      std::uint64_t sent = 0;
      while (clock_type::now() - start < 3s) {
        if (::write(fd.get(), chunk.data(), chunk.size()) < 0) break;
        sent += chunk.size();
        auto due = start + std::chrono::microseconds(sent / 50);  // 50 bytes per microsecond
        std::this_thread::sleep_until(due);
      }
    });
    RelayRun run = relay(std::move(read_end));
    writer.join();
    double per_second = static_cast<double>(run.events) / run.seconds;
    state.SetIterationTime(run.seconds);
    state.counters["events_per_s"] = per_second;
    if (per_second > 63) state.SkipWithError("more than 63 events per second");
  }
}
BENCHMARK(BM_HarnessRelayPacedWriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
