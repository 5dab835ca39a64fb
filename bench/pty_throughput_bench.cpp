// Terminal output throughput and memory: `cat` of a 256 MB text file in a
// PtyHost terminal, every batch going through the real encode and emit path
// into a counting listener, beside util-linux `script` (a raw pty reader)
// and tmux in the same run; then 100 terminals that each printed 1 MB, their
// added memory and idle CPU, beside tmux with 100 such windows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "framework/events.h"
#include "platform/managed_child.h"
#include "pty/pty_host.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Feeds one generated text file through a PtyHost terminal, script and tmux, and reports MB per
// second and peak memory for the three. The PtyHost runs learn from CountingEmitter when their
// output is complete: reset() sets a byte target, spawn() starts the shell, emit() counts decoded
// bytes and wait() returns once the target is reached. The peers run as child processes through
// run(), and tmux signals a channel instead. Two further benchmarks start 100 terminals or windows
// and read the memory they added from /proc.
constexpr uint64_t kFileBytes = 256ull << 20;

struct TextFile {
  fs::path folder;
  fs::path path;
  uint64_t bytes = 0;
  uint64_t lines = 0;
  ~TextFile() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

// 256 MB of 100-character lines, made once per run.
const TextFile& text_file() {
  static TextFile f;  // removed with its folder at exit
  if (!f.folder.empty()) return f;
  char pattern[] = "/tmp/orvex-pty-bench-XXXXXX";
  f.folder = ::mkdtemp(pattern);
  f.path = f.folder / "text.txt";
  std::ofstream out(f.path, std::ios::binary);
  std::string line;
  // Printable characters from '!' to 'z', without spaces or control bytes, so the line feed at the
  // end is the one byte a terminal changes.
  for (int i = 0; i < 99; ++i) line.push_back(static_cast<char>('!' + i % 90));
  line.push_back('\n');
  std::string block;
  for (int i = 0; i < 10000; ++i) block += line;
  // Takes whole blocks of 1,000,000 bytes while they fit: 268 of them in 268,435,456, so bytes
  // ends at 268,000,000 and lines at 2,680,000.
  while (f.bytes + block.size() <= kFileBytes) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    f.bytes += block.size();
    f.lines += 10000;
  }
  return f;
}

// Counts the decoded bytes of every "pty-data" event.
class CountingEmitter : public orvex::framework::EventEmitter {
 public:
  void emit(std::string_view event, std::string payload) override {
    if (event != "pty-data") return;
    // The payload is searched as text, not parsed. The data has to be its last member, since its
    // end is taken from the tail of the string; 8 is the length of the text searched for.
    auto start = payload.find("\"data\":\"");
    if (start == std::string::npos) return;
    start += 8;
    size_t end = payload.size() - 2;  // before "\"}"
    size_t length = end - start;
    // Every 4 base64 characters stand for 3 bytes, less one for each '=' at the end: a length of 8
    // ending in "==" gives 8 / 4 * 3 - 2 = 4 bytes. The length checks keep the look back inside
    // the data.
    size_t pad = (length && payload[end - 1] == '=') + (length > 1 && payload[end - 2] == '=');
    uint64_t now = bytes_.fetch_add(length / 4 * 3 - pad) + length / 4 * 3 - pad;
    events_.fetch_add(1);
    if (now >= target_) {
      // The count grows outside the mutex, so this lock matters: a waiter has either not yet
      // tested the count and will see the new one, or is asleep and gets the notification.
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
  }
  void emit_to(std::string_view, std::string_view, std::string) override {}

  // Call it before spawning, since output counted earlier is dropped from the total.
  void reset(uint64_t target) {
    bytes_ = 0;
    events_ = 0;
    target_ = target;
  }
  bool wait(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [&] { return bytes_.load() >= target_; });
  }
  uint64_t events() const { return events_; }

 private:
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> events_{0};
  std::atomic<uint64_t> target_{0};
  std::mutex mutex_;
  std::condition_variable done_;
};

CountingEmitter& emitter() {
  static auto* e = new CountingEmitter();  // terminal threads may outlive a benchmark
  return *e;
}

// Linux gives ru_maxrss in KiB. With RUSAGE_CHILDREN it is the peak of the largest child waited
// for so far, not a sum.
double peak_rss_mb(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
double status_mb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // A line such as "VmRSS: 20480 kB" gives 20480 / 1024 = 20, as stod skips blanks and stops at
  // the unit. A process that is gone gives 0.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end, standard output captured.
std::string run(const std::string& program, std::vector<std::string> args) {
  orvex::platform::ChildCommand command;
  command.program = program;
  command.args = std::move(args);
  command.stdout_stream = orvex::platform::Stdio::pipe();
  auto child = orvex::platform::spawn_managed_child(std::move(command));
  if (!child) return {};
  auto out = (*child)->take_stdout();
  std::string text;
  char buffer[4096];
  // Reads to the end of the output before waiting: a child that filled the pipe would block and
  // never exit.
  for (ssize_t n; (n = ::read(out.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  (*child)->wait();
  return text;
}

bool have(const std::string& program) {
  return orvex::platform::find_program_in_path(program, std::getenv("PATH") ? std::getenv("PATH") : "").has_value();
}

// Divides the size of the file, not of the output with its added CRs, so that the three programs
// are rated on the same 268 MB.
void report_throughput(benchmark::State& state, double seconds, double rss_mb) {
  state.counters["MB_per_s"] = static_cast<double>(text_file().bytes) / 1e6 / seconds;
  state.counters["peak_rss_MB"] = rss_mb;
}

void BM_PtyHostCat(benchmark::State& state) {
  const auto& file = text_file();
  auto host = orvex::pty::PtyHost::create(emitter());
  // The executable carries the whole core (the embedded front end among it);
  // what the terminal adds is measured from here.
  double baseline = status_mb(::getpid(), "VmRSS");
  for (auto _ : state) {
    // The terminal turns each line feed into CR LF.
    emitter().reset(file.bytes + file.lines);
    // sleep replaces the shell and keeps the terminal open after cat ends. The time runs until the
    // last byte is counted, here 268,000,000 + 2,680,000 = 270,680,000, not until the program
    // exits.
    orvex::pty::PtyProgram program{"/bin/sh", {"-c", "cat '" + file.path.string() + "'; exec sleep 1000"}, {}, {}};
    auto started = clock_type::now();
    if (!host->spawn("bench", file.folder.string(), 120, 40, program).ok()) {
      state.SkipWithError("spawn failed");
      break;
    }
    if (!emitter().wait(300s)) {
      state.SkipWithError("output incomplete");
      break;
    }
    double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    state.SetIterationTime(seconds);
    report_throughput(state, seconds, status_mb(::getpid(), "VmHWM") - baseline);
    state.counters["events"] = static_cast<double>(emitter().events());
    host->kill_all();
  }
}
BENCHMARK(BM_PtyHostCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScriptCat(benchmark::State& state) {
  if (!have("script")) return state.SkipWithError("util-linux script not installed");
  const auto& file = text_file();
  for (auto _ : state) {
    auto started = clock_type::now();
    // script passes the output on to run(), which collects it in this process; its own record goes
    // to /dev/null. The time includes starting and ending script.
    run("script", {"-qfc", "cat '" + file.path.string() + "'", "/dev/null"});
    double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    state.SetIterationTime(seconds);
    report_throughput(state, seconds, peak_rss_mb(RUSAGE_CHILDREN));
  }
}
BENCHMARK(BM_ScriptCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A private tmux server for one benchmark, stopped at the end.
class TmuxServer {
 public:
  TmuxServer() : socket_("orvex-bench-" + std::to_string(::getpid())) {}
  ~TmuxServer() { tmux({"kill-server"}); }
  std::string tmux(std::vector<std::string> args) {
    // Global options have to stand before the tmux command. The socket name keeps this server
    // apart from the user's, and -f /dev/null keeps the user's settings out.
    args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
    return run("tmux", std::move(args));
  }
  pid_t pid() { return static_cast<pid_t>(std::atoi(tmux({"display-message", "-p", "#{pid}"}).c_str())); }

 private:
  std::string socket_;
};

void BM_TmuxCat(benchmark::State& state) {
  if (!have("tmux")) return state.SkipWithError("tmux not installed");
  const auto& file = text_file();
  ::unsetenv("TMUX");
  for (auto _ : state) {
    TmuxServer server;
    auto started = clock_type::now();
    // The tmux command inside the pane has no -L: the server sets TMUX for its panes, which leads
    // it to this socket. sleep keeps the window, and so the server, alive until its memory is
    // read.
    server.tmux({"new-session", "-d", "-x", "120", "-y", "40", "cat '" + file.path.string() + "'; tmux wait -S done; sleep 1000"});
    // tmux remembers a signal that comes before anyone waits, so a fast cat does not leave this
    // hanging.
    server.tmux({"wait", "done"});
    double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    state.SetIterationTime(seconds);
    report_throughput(state, seconds, status_mb(server.pid(), "VmHWM"));
  }
}
BENCHMARK(BM_TmuxCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kTerminals = 100;
// 1,000,000 letters without a line feed, so the terminal adds no CR and 100 terminals give exactly
// 100,000,000 bytes.
const std::string kOneMegabyte = "head -c 1000000 /dev/zero | tr '\\0' a";

void BM_HundredTerminalsIdle(benchmark::State& state) {
  auto host = orvex::pty::PtyHost::create(emitter());
  for (auto _ : state) {
    double before = status_mb(::getpid(), "VmRSS");
    emitter().reset(uint64_t{kTerminals} * 1000000);
    for (int i = 0; i < kTerminals; ++i) {
      orvex::pty::PtyProgram program{"/bin/sh", {"-c", kOneMegabyte + "; exec sleep 1000"}, {}, {}};
      if (!host->spawn("t" + std::to_string(i), "/tmp", 120, 40, program).ok()) {
        state.SkipWithError("spawn failed");
        return;
      }
    }
    if (!emitter().wait(120s)) {
      state.SkipWithError("output incomplete");
      return;
    }
    // Past the idle time after which terminals give their buffers back.
    std::this_thread::sleep_for(1500ms);
    double after = status_mb(::getpid(), "VmRSS");
    double cpu_before = cpu_seconds(RUSAGE_SELF);
    auto idle_from = clock_type::now();
    std::this_thread::sleep_for(2s);
    // sleep_for may run over, so the measured span is the divisor: 0.02 s of CPU in 2 s is 1
    // percent of one core.
    double idle = std::chrono::duration<double>(clock_type::now() - idle_from).count();
    state.counters["rss_added_MB"] = after - before;
    state.counters["idle_cpu_pct"] = (cpu_seconds(RUSAGE_SELF) - cpu_before) / idle * 100;
    host->kill_all();
  }
}
BENCHMARK(BM_HundredTerminalsIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HundredTmuxWindowsIdle(benchmark::State& state) {
  if (!have("tmux")) return state.SkipWithError("tmux not installed");
  ::unsetenv("TMUX");
  for (auto _ : state) {
    TmuxServer server;
    // This first window holds the server up and is part of the baseline, so the difference belongs
    // to the windows added after it.
    server.tmux({"new-session", "-d", "-x", "120", "-y", "40", "sleep 1000"});
    pid_t pid = server.pid();
    double before = status_mb(pid, "VmRSS");
    for (int i = 0; i < kTerminals; ++i)
      server.tmux({"new-window", "-d", kOneMegabyte + "; tmux wait -S w" + std::to_string(i) + "; sleep 1000"});
    for (int i = 0; i < kTerminals; ++i) server.tmux({"wait", "w" + std::to_string(i)});
    std::this_thread::sleep_for(200ms);
    state.counters["rss_added_MB"] = status_mb(pid, "VmRSS") - before;
  }
}
BENCHMARK(BM_HundredTmuxWindowsIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
