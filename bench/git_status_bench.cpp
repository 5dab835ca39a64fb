// The changes panel's status read (`git_diff_index`) on a repository of
// 50,000 files with 1,000 changes, beside the same git commands run back to
// back by a shell script. The target is a ratio of at most 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "git/git_status.h"
#include "shell_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50'000;
// The edited files are every 50th one, so this number times 50 must not exceed kFiles; 900 gives a
// last index of 44,950.
constexpr int kModified = 900;
constexpr int kUntracked = 100;

using orvex::bench::add_timed;
using orvex::bench::sh;
using orvex::bench::Totals;
// Filled inside the two benchmarks and read in main for the ratio, so they have to outlive both.
Totals g_ours, g_shell;

const fs::path& repo() {
  // The repository is built once, on the first call, and shared by both benchmarks. It sits one
  // level below the temporary folder, which leaves room beside it for files git must not see.
  static const fs::path dir = [] {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char pattern[] = "/tmp/orvex-git-status-bench-XXXXXX";
    fs::path root(mkdtemp(pattern));
    fs::path r = root / "repo";
    for (int i = 0; i < kFiles; ++i) {
      // 500 files go into each folder: file 1234 is d2/f1234.txt. The folder is made when its
      // first file comes up.
      fs::path file = r / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".txt");
      if (i % 500 == 0) fs::create_directories(file.parent_path());
      std::ofstream(file) << "line one of " << i << "\nline two\nline three\n";
    }
    std::string q = "'" + r.string() + "'";
    // The name and mail are given on the command line, so the commit doesn't depend on the user's
    // git settings.
    sh("git -C " + q + " init -q -b main && git -C " + q + " add -A && git -C " + q +
       " -c user.name=b -c user.email=b@b commit -q -m base");
    // Appending to committed files makes them modified. With i = 37 the file is d3/f1850.txt, and
    // the 900 edits fall ten to a folder over the first 90 folders.
    for (int i = 0; i < kModified; ++i)
      std::ofstream(r / ("d" + std::to_string(i * 50 / 500)) / ("f" + std::to_string(i * 50) + ".txt"), std::ios::app)
          << "changed\n";
    for (int i = 0; i < kUntracked; ++i) std::ofstream(r / ("new" + std::to_string(i) + ".txt")) << "new\n";
    // Let git record the stat data once, as any status run in the app would.
    sh("git -C " + q + " status -s >/dev/null");
    return r;
  }();
  return dir;
}

// The git runs of one `git_diff_index` call, back to back.
std::string shell_script() {
  // The commands are joined with semicolons, so one that fails doesn't stop the rest. The upstream
  // lookup does fail here, since the new repository has no remote.
  std::string g = "git -C '" + repo().string() + "' ";
  return "export GIT_OPTIONAL_LOCKS=0; " + g +
         "--no-pager diff -z --relative --no-ext-diff --numstat HEAD -- . >/dev/null; " + g +
         "--no-pager diff -z --relative --no-ext-diff --name-status --no-renames HEAD -- . >/dev/null; " + g +
         "--no-pager ls-files -o --exclude-standard -z -- . >/dev/null; " + g +
         "--no-pager diff -z --relative --cached --name-only --no-renames -- . >/dev/null; " + g +
         "--no-pager diff -z --relative --name-only --no-renames -- . >/dev/null; " + g + "remote >/dev/null; " + g +
         "rev-parse --abbrev-ref @{upstream} >/dev/null 2>&1; " + g +
         "--no-pager show-ref --verify --quiet refs/heads/main; " + g +
         "for-each-ref --count=1 --contains HEAD refs/remotes >/dev/null; " + g +
         "symbolic-ref --short HEAD >/dev/null; " + g + "rev-parse HEAD >/dev/null";
}

void BM_GitDiffIndex50k(benchmark::State& state) {
  // Asking for the folder before the loop keeps the building of 50,000 files out of the timing.
  const std::string folder = repo().string();
  for (auto _ : state) {
    orvex::records::GitDiffFiles status;
    add_timed(g_ours, [&] { status = orvex::git::read_git_status(folder, true); });
    // 900 modified and 100 untracked files must give 1,000 entries; the check stands outside
    // add_timed and so stays out of the printed mean.
    if (status.files.size() != static_cast<size_t>(kModified + kUntracked)) state.SkipWithError("unexpected status");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_GitDiffIndex50k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShellGitCommands50k(benchmark::State& state) {
  // The script is stored next to the repository, not in it, where it would count as one more
  // untracked file.
  std::string file = (repo().parent_path() / "status.sh").string();
  std::ofstream(file) << shell_script() << "\n";
  for (auto _ : state) add_timed(g_shell, [&] { sh("sh '" + file + "'"); });
}
BENCHMARK(BM_ShellGitCommands50k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark filter can leave either side without runs, and then there is no ratio to print.
  if (g_ours.runs && g_shell.runs)
    std::printf("git_status: git_diff_index %.1f ms, shell script %.1f ms, ratio %.2f (target <= 1.5)\n",
                g_ours.mean() * 1000, g_shell.mean() * 1000, g_ours.mean() / g_shell.mean());
  std::error_code ec;
  // Removes the temporary folder with the repository and the script; the error code overload
  // reports a failure without throwing.
  fs::remove_all(repo().parent_path(), ec);
  benchmark::Shutdown();
  return 0;
}
