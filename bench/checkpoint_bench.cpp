// Workspace checkpoints on a repository of 20,000 files with 200 changes:
// a before snapshot beside a shell script running the same read-tree,
// add -A, write-tree, commit-tree and update-ref with a temporary
// GIT_INDEX_FILE (target: a ratio of at most 1.3), and the status of a
// recorded turn while two other sessions keep taking snapshots, its p95
// printed beside the bare `git diff --raw` of the turn's two commits
// (target: a ratio of at most 3).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "checkpoint/turn/checkpoint_git.h"
#include "checkpoint/turn/turn_recorder.h"
#include "checkpoint/turn/turn_review.h"
#include "shell_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvex::checkpoint;

constexpr int kFiles = 20'000;
constexpr int kChanged = 200;
constexpr int kStatusSamples = 40;
// How long a busy session's agent works between its turn's begin and finish.
constexpr std::chrono::milliseconds kBusyTurn{300};

using orvex::bench::sh;
using orvex::bench::Totals;
Totals g_ours, g_shell;
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

const fs::path& root() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-checkpoint-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

const fs::path& repo() {
  static const fs::path dir = [] {
    fs::path r = root() / "repo";
    for (int i = 0; i < kFiles; ++i) {
      fs::path file = r / ("d" + std::to_string(i / 400)) / ("f" + std::to_string(i) + ".txt");
      if (i % 400 == 0) fs::create_directories(file.parent_path());
      std::ofstream(file) << "line one of " << i << "\nline two\nline three\n";
    }
    std::string q = quoted(r);
    sh("git -C " + q + " init -q -b main && git -C " + q + " add -A && git -C " + q +
       " -c user.name=b -c user.email=b@b commit -q -m base");
    for (int i = 0; i < kChanged; ++i)
      std::ofstream(r / ("d" + std::to_string(i * 100 / 400)) / ("f" + std::to_string(i * 100) + ".txt"),
                    std::ios::app)
          << "changed\n";
    sh("git -C " + q + " status -s >/dev/null");
    return r;
  }();
  return dir;
}

fs::path shell_script() {
  fs::path script = root() / "snapshot.sh";
  std::string g = "git -C " + quoted(repo()) + " -c core.fsmonitor=false ";
  std::string fsync = "-c core.fsync=objects,reference -c core.fsyncMethod=fsync ";
  std::ofstream(script) << "set -e\nexport GIT_INDEX_FILE=$(mktemp -u) GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@b "
                           "GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@b\n"
                        << g << "read-tree HEAD\n"
                        << g << fsync << "add -A -- .\n"
                        << "tree=$(" << g << fsync << "write-tree)\n"
                        << "commit=$(" << g << fsync << "commit-tree \"$tree\" -m m)\n"
                        << g << fsync << "update-ref refs/bench/shell \"$commit\"\n"
                        << "rm -f \"$GIT_INDEX_FILE\"\n";
  return script;
}

// Ours and the shell script take turns, so both see the same load of a
// shared machine.
void BM_SnapshotBesideShell20k(benchmark::State& state) {
  fs::path script = shell_script();
  int n = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto commit = snapshot_workspace(repo(), "refs/orvex/checkpoints/bench/t" + std::to_string(n++) + "/before");
    double ours = std::chrono::duration<double>(Clock::now() - start).count();
    if (!commit) state.SkipWithError(commit.error().c_str());
    start = Clock::now();
    if (!sh("sh " + quoted(script))) state.SkipWithError("shell snapshot failed");
    double shell = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "checkpoint: run %d: snapshot %.0f ms, shell %.0f ms\n", n, ours * 1000, shell * 1000);
    g_ours.seconds += ours;
    ++g_ours.runs;
    g_shell.seconds += shell;
    ++g_shell.runs;
  }
}
BENCHMARK(BM_SnapshotBesideShell20k)->Unit(benchmark::kMillisecond)->Iterations(6);

double p95(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(0.95 * static_cast<double>(samples.size() - 1))];
}

// The status of session "reviewer" while "busy-1" and "busy-2" run turn after
// turn in two other checkouts of the same size, all under the one lock.
void status_under_load() {
  CheckpointStore store(root() / "store");
  fs::create_directories(store.root());
  std::vector<fs::path> others;
  for (const char* name : {"other-1", "other-2"}) {
    fs::path copy = root() / name;
    sh("cp -a " + quoted(repo()) + " " + quoted(copy));
    others.push_back(copy);
  }
  const std::string cwd = repo().string();
  (void)begin_turn(store, "reviewer", cwd, "t1");
  for (int i = 0; i < kChanged; ++i)
    std::ofstream(repo() / ("d" + std::to_string(i * 100 / 400)) / ("f" + std::to_string(i * 100) + ".txt"),
                  std::ios::app)
        << "turn\n";
  (void)store.session_locked("reviewer", [&] { return finish_turn(store, "reviewer", cwd, "t1"); });
  auto review = *turn_review_read(store.session_folder("reviewer"));
  std::string before = *review->latest->before, after = *review->latest->after;

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (std::size_t k = 0; k < others.size(); ++k) {
    busy.emplace_back([&, k] {
      std::string session = "busy-" + std::to_string(k + 1);
      for (int turn = 0; !stop; ++turn) {
        std::string id = "t" + std::to_string(turn);
        (void)begin_turn(store, session, others[k].string(), id);
        std::this_thread::sleep_for(kBusyTurn);
        (void)store.session_locked(session, [&] { return finish_turn(store, session, others[k].string(), id); });
        std::this_thread::sleep_for(kBusyTurn);
      }
    });
  }
  std::vector<double> ours, bare;
  for (int i = 0; i < kStatusSamples; ++i) {
    auto start = Clock::now();
    auto files = store.session_locked(
        "reviewer", [&] { return checkpoint_status_command(store, "reviewer", cwd, std::nullopt); });
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!files || files->files.size() != static_cast<std::size_t>(kChanged))
      std::fprintf(stderr, "checkpoint: unexpected status\n");
  }
  stop = true;
  for (auto& t : busy) t.join();
  for (int i = 0; i < kStatusSamples; ++i) {
    auto start = Clock::now();
    sh("git -C " + quoted(repo()) + " diff --raw " + before + " " + after + " >/dev/null");
    bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // The first status lists the turn's files; the ones after it find the list
  // kept and only look at the files on disk.
  const double first = ours.front();
  std::printf(
      "checkpoint: turn status p95 %.1f ms while two sessions snapshot, bare git diff --raw p95 %.1f ms, "
      "ratio %.2f (target <= 3); the first status %.1f ms, ratio %.2f\n",
      p95(ours), p95(bare), p95(ours) / p95(bare), first, first / p95(bare));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Made before any timed run, with one untimed snapshot: the first one
  // writes (and syncs) the changed files' objects, which both sides then find.
  (void)snapshot_workspace(repo(), "refs/orvex/checkpoints/bench/warm/before");
  // The generated files are still being written back: the first fsync of
  // either side would wait for all of them. Written out before timing.
  sync();
  benchmark::RunSpecifiedBenchmarks();
  if (g_ours.runs && g_shell.runs)
    std::printf("checkpoint: before snapshot %.1f ms, shell script %.1f ms, ratio %.2f (target <= 1.3)\n",
                g_ours.mean() * 1000, g_shell.mean() * 1000, g_ours.mean() / g_shell.mean());
  status_under_load();
  std::error_code ec;
  fs::remove_all(root(), ec);
  benchmark::Shutdown();
  return 0;
}
