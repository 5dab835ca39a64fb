// Receiving a file from the phone: 300 MiB in pieces of about 1 MiB of
// Base64 through `share_receive_chunk` (decode, check, append to the part
// file, final rename), beside `base64 -d` of the same text into a file in the
// same run. The ratio of the two throughputs is printed; the target is at
// least 0.5 of base64's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "common/base64.h"
#include "json/value.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace orvex;

// 1,048,575 is 3 × 349,525, so a piece encodes to 1,398,100 characters with no "=" padding in the
// middle of the joined text.
constexpr std::size_t kPiece = 1'048'575;  // a multiple of 3: the pieces' texts join into one Base64 text
constexpr std::size_t kPieces = 300;
// 314,572,500 bytes, 300 short of a full 300 MiB, because a piece is one byte under 1 MiB.
constexpr std::uint64_t kSize = std::uint64_t{kPiece} * kPieces;

// The folder is made at the first call and every later call returns the same path. mkdtemp writes
// the chosen name over the X's, so the pattern has to be a writable array.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-share-upload-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// The seed is fixed, so each run sends the same bytes. One text is kept and serves for every piece
// on both sides.
const std::string& piece_text() {
  static const std::string text = [] {
    std::string bytes(kPiece, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    return base64_encode(bytes);
  }();
  return text;
}

// Each round overwrites its side's value, so the last round counts; zero means that side has not
// finished a round.
double g_share_seconds = 0, g_base64_seconds = 0;

void report(benchmark::State& state, double seconds) {
  state.counters["MiB/s"] = static_cast<double>(kSize) / 1048576.0 / seconds;
  // Both sides handle the same number of bytes, so the throughput ratio is the times turned over:
  // 2 s for base64 against 4 s for the share gives 0.5.
  if (g_share_seconds > 0 && g_base64_seconds > 0)
    state.counters["share/base64"] = g_base64_seconds / g_share_seconds;
}

void BM_ShareReceiveChunks(benchmark::State& state) {
  mobile_share::share_services().downloads = []() -> Result<fs::path> { return work_dir(); };
  mobile_share::share_services().free_bytes = [](const fs::path&) { return std::optional<std::uint64_t>{}; };
  int round = 0;
  for (auto _ : state) {
    // State from the round before is dropped and the file gets a new id ("bench-0", then
    // "bench-1"), so a round does not continue an earlier transfer.
    mobile_share::share_reset_for_test();
    const std::string id = "bench-" + std::to_string(round++);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPieces; ++i) {
      // The offset counts decoded bytes, not Base64 characters: piece 2 starts at 2,097,150.
      json::Value params(json::Object{{"fileId", id}, {"offset", json::Value(std::uint64_t{kPiece} * i)},
                                      {"size", json::Value(kSize)}, {"data", piece_text()}, {"name", "big.bin"}});
      auto r = mobile_share::share_receive_chunk("bench-phone", params);
      if (!r.ok()) {
        state.SkipWithError(r.error().c_str());
        return;
      }
    }
    g_share_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Runs after the clock has stopped, so deleting the received file is not counted.
    fs::remove_all(work_dir() / "Orvex");
  }
  report(state, g_share_seconds);
}

// `base64 -d` reading the same pieces' text from a pipe into a file.
void BM_Base64Decode(benchmark::State& state) {
  for (auto _ : state) {
    const std::string out = (work_dir() / "decoded.bin").string();
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // The child must not keep a copy of the write end, or base64 would hold its own input open and
    // never see its end.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char arg0[] = "base64", arg1[] = "-d";
    char* argv[] = {arg0, arg1, nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "base64", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, a write cannot block for ever on a pipe whose reader has
    // died.
    close(pipe_fds[0]);
    if (rc != 0) return state.SkipWithError("base64 did not start");
    for (std::size_t i = 0; i < kPieces; ++i) {
      const std::string& text = piece_text();
      // A pipe may take fewer bytes than offered, so writing goes on from `done` until the piece
      // is through.
      for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    // This is the end of input for base64. It has to come before waitpid, or each process would
    // wait for the other.
    close(pipe_fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    g_base64_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fs::file_size(out) != kSize) return state.SkipWithError("base64 -d wrote another size");
    fs::remove(out);
  }
  report(state, g_base64_seconds);
}

// Registered first so that base64's time is already known when the share benchmark reports, which
// is where the ratio appears.
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ShareReceiveChunks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
