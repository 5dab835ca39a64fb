// The phone link's throughput and its trust check:
// - 256 MiB pushed from the desktop to the phone test peer in 8 MiB watch
//   frames over loopback, beside ngtcp2's own gtlsserver serving the same
//   number of bytes to gtlsclient in the same run (target: ours at least 0.7
//   of theirs);
// - the cost of one `Gate::is_allowed` call, which allocates nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/ip/address.hpp>

#include <atomic>
#include <cstdlib>
#include <new>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "mobile-link/lib.h"
#include "mobile-link/tls.h"
#include "mobile-link/transport.h"
#include "peer_timing.h"
#include "run_program.h"

// Measures our link against the ngtcp2 programs once each, one after the other, and then runs the
// registered gate benchmark. `ours_seconds` and `peer_seconds` both write their keys and data
// under `work_dir()`, start the other side as a `Child` and return seconds, which `main` turns
// into throughput and a ratio. The replaced `operator new` counts for the whole program, so the
// gate benchmark uses the difference between two readings. The work directory is handed over for
// removal at the very end.
extern char** environ;

// Counts the allocations of the calls being measured.
static std::atomic<std::size_t> g_allocations{0};
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // `malloc(0)` may return null, which would look like a failure here, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must release with `free`, because the memory comes from `malloc` above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace orvex;
using namespace orvex::mobile_link;

constexpr std::size_t kTotal = 256u << 20;
constexpr std::size_t kFrame = 8u << 20;
constexpr std::size_t kFrames = kTotal / kFrame;

std::filesystem::path work_dir() {
  static auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("orvex-mobile-link-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d / "htdocs");
    return d;
  }();
  return dir;
}

std::string pem(const char* label, const std::string& base64) {
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  // Wraps the text at 64 characters: 100 characters give one line of 64 and one of 36, since
  // `substr` stops at the end of the string.
  for (std::size_t i = 0; i < base64.size(); i += 64) out += base64.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string phone_peer() {
  // The peer program is looked for beside this executable, so the current directory does not
  // matter.
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path() / "orvex_phone_peer").string();
}

// A child with its standard input and output on pipes, stopped by pid.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  explicit Child(std::vector<std::string> argv) {
    int i[2], o[2];
    if (pipe(i) != 0 || pipe(o) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, i[0], 0);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    // The child drops the parent's ends. If it kept the writing end of its own input, it would
    // never see end of file there.
    posix_spawn_file_actions_addclose(&fa, i[1]);
    posix_spawn_file_actions_addclose(&fa, o[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // `posix_spawn` does not search PATH, so `argv[0]` has to be a path to the program.
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(i[0]);
    // With this writing end still open here, `read` on `out` would not report end of file when the
    // child exits, and `wait_lines` would block forever.
    close(o[1]);
    in = i[1];
    out = o[0];
  }
  ~Child() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    // The check matters beyond tidiness: `kill` with pid -1 signals every process the user may
    // signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  void send(const std::string& line) {
    std::string l = line + "\n";
    if (::write(in, l.data(), l.size()) < 0) return;
  }
  // Counts output lines holding `needle` until `count` of them came.
  bool wait_lines(const std::string& needle, std::size_t count) {
    // The buffer lasts for one call, so output that arrived behind the last counted line is
    // dropped. Callers should send the next request only after the wait for the previous answer.
    std::string buf;
    std::size_t seen = 0;
    char chunk[4096];
    while (seen < count) {
      ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = buf.find('\n')) != std::string::npos) {
        if (buf.compare(0, nl, needle, 0, needle.size()) == 0 || buf.substr(0, nl).find(needle) != std::string::npos)
          ++seen;
        buf.erase(0, nl + 1);
      }
    }
    return true;
  }
};

// Seconds for 256 MiB in 8 MiB watch frames from our endpoint to the peer.
double ours_seconds() {
  auto dir = work_dir();
  auto desktop = mobile_link_generate_identity().value();
  auto phone = mobile_link_generate_identity().value();
  write(dir / "phone.crt", pem("CERTIFICATE", phone.certificate));
  write(dir / "phone.key", pem("PRIVATE KEY", phone.private_key));
  Gate gate;
  gate.insert(mobile_link_fingerprint_base64(phone.certificate).value(), std::nullopt);
  auto endpoint =
      mobile_link_endpoint(desktop, gate, asio::ip::udp::endpoint(asio::ip::make_address("::1"), 0)).value();
  auto context = std::make_shared<ServiceContext>();
  context->gate = gate;
  std::atomic<bool> stop{false};
  std::thread pusher;
  context->watch = [&](std::shared_ptr<const ServiceContext>, std::string, json::Value,
                       PushSender sender) -> asio::awaitable<Status> {
    // Pushing happens on its own thread so that the watch call can answer at once while the frames
    // follow.
    pusher = std::thread([sender, &stop] {
      const json::Value body(std::string(kFrame - 64, 'x'));
      for (std::size_t sent = 0; sent < kFrames && !stop;) {
        auto r = sender.try_push(body);
        // Only `Sent` advances the count. `Closed` ends the loop, and any other outcome waits a
        // millisecond and tries the same frame again, so 32 frames are sent unless the link closes
        // or `stop` is set.
        if (r == PushOutcome::Sent) ++sent;
        else if (r == PushOutcome::Closed) break;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    co_return ok_status();
  };
  mobile_start_service(endpoint, context);
  Child peer({phone_peer(), "--host", "::1", "--port", std::to_string(endpoint.local_port()), "--cert",
              (dir / "phone.crt").string(), "--key", (dir / "phone.key").string()});
  // Waiting for the connection first keeps the peer's start and the handshake out of the measured
  // time.
  peer.wait_lines("\"connected\"", 1);
  double secs = orvex::bench::seconds_of([&] {
    peer.send(R"({"watch":true})");
    peer.wait_lines("\"size\"", kFrames);
  });
  // `stop` is set before the join so that a pusher still retrying can leave its loop. The thread
  // uses this function's locals and must end before they do; it is not joinable if no watch
  // request arrived.
  stop = true;
  if (pusher.joinable()) pusher.join();
  endpoint.close(0, "done");
  return secs;
}

// Seconds for gtlsclient to fetch a 256 MiB file from gtlsserver.
double peer_seconds() {
  auto dir = work_dir();
  {
    std::ofstream f(dir / "htdocs" / "blob", std::ios::binary);
    std::string mib(1u << 20, 'x');
    for (std::size_t i = 0; i < kTotal / mib.size(); ++i) f << mib;
  }
  std::filesystem::create_directories(dir / "down");
  auto server_identity = mobile_link_generate_identity().value();
  write(dir / "server.crt", pem("CERTIFICATE", server_identity.certificate));
  write(dir / "server.key", pem("PRIVATE KEY", server_identity.private_key));
  const std::string port = "38517";
  Child server({"/usr/sbin/gtlsserver", "-q", "--htdocs", (dir / "htdocs").string(), "::1", port,
                (dir / "server.key").string(), (dir / "server.crt").string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // lets it bind
  // This time covers the client's start and handshake as well as the download, whereas ours begins
  // once the peer is connected.
  return orvex::bench::seconds_of([&] {
    orvex::bench::run_program({"/usr/bin/gtlsclient", "-q", "--exit-on-all-streams-close", "--download",
                               (dir / "down").string(), "::1", port, "https://[::1]:" + port + "/blob"});
  });
}

void BM_GateIsAllowed(benchmark::State& state) {
  Gate gate;
  std::vector<std::string> fps;
  for (int i = 0; i < 64; ++i) fps.push_back(mobile_link_fingerprint(std::to_string(i)));
  for (auto& fp : fps) gate.insert(fp, std::nullopt);
  std::size_t i = 0;
  // Read after the fingerprints are built and inserted, so their allocations stay out of the
  // count.
  std::size_t before = g_allocations.load();
  // The mask cycles through the 64 fingerprints, with index 64 wrapping to 0; it works only while
  // their number is a power of two.
  for (auto _ : state) benchmark::DoNotOptimize(gate.is_allowed(fps[i++ & 63]));
  state.counters["allocations_per_call"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GateIsAllowed);

}  // namespace

int main(int argc, char** argv) {
  double ours = ours_seconds();
  double theirs = peer_seconds();
  double mib = static_cast<double>(kTotal) / (1 << 20);
  // The ratio divides their seconds by ours, which equals our throughput over theirs: 1.0 s for us
  // and 0.8 s for them gives 0.80.
  std::printf("mobile link: 256 MiB in 8 MiB watch frames: ours %.0f MiB/s, gtlsserver to gtlsclient %.0f MiB/s, "
              "ratio %.2f (target >= 0.70)\n",
              mib / ours, mib / theirs, theirs / ours);
  std::fflush(stdout);
  return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir());
}
