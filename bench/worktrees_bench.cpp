// The worktree listing (`git_worktrees`) of a repository with 20 worktrees
// and 200 stored sessions, beside a shell loop running the same git commands
// (the porcelain list, then status and the unpushed count per worktree). The
// target is a ratio of at most 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "session_store/session_store.h"
#include "shell_peer.h"
#include "worktrees/worktree_list.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWorktrees = 20;
constexpr int kFiles = 500;
// Spread evenly, 200 sessions over 20 worktrees make 10 each, the number the listing check
// expects.
constexpr int kSessions = 200;

using orvex::bench::add_timed;
using orvex::bench::sh;
using orvex::bench::Totals;
// Summed over all iterations of each side; main divides them into means for the closing line.
Totals g_ours, g_shell;

// Everything lives below `root`, the database included, so main can clean up by removing that one
// folder.
struct Fixture {
  fs::path root;
  fs::path repo;
  std::shared_ptr<orvex::session_store::SessionStore> store;
};

// Built once, at the first call. The order matters: files, then the commit, then the worktrees
// that check it out, then the sessions that point into them.
const Fixture& fixture() {
  static const Fixture made = [] {
    char pattern[] = "/tmp/orvex-worktrees-bench-XXXXXX";
    Fixture f;
    f.root = mkdtemp(pattern);
    f.repo = f.root / "app";
    for (int i = 0; i < kFiles; ++i) {
      // Fifty files go into each folder: file 137 becomes d2/f137.txt. The folder is created at
      // its first file (0, 50, 100 and so on), as ofstream does not create folders.
      fs::path file = f.repo / ("d" + std::to_string(i / 50)) / ("f" + std::to_string(i) + ".txt");
      if (i % 50 == 0) fs::create_directories(file.parent_path());
      std::ofstream(file) << "line of " << i << "\n";
    }
    std::string q = "'" + f.repo.string() + "'";
    // The name and email are passed on the command line so that the commit works on a machine with
    // no git identity set.
    sh("git -C " + q + " init -q -b main && git -C " + q + " add -A && git -C " + q +
       " -c user.name=b -c user.email=b@b commit -q -m base");
    for (int i = 0; i < kWorktrees; ++i) {
      std::string wt = (f.root / "app-worktrees" / ("ox-w" + std::to_string(i))).string();
      sh("git -C " + q + " worktree add -q -b ox/w" + std::to_string(i) + " '" + wt + "'");
      // Even-numbered worktrees get an edit to a tracked file, so 10 of the 20 are dirty and
      // status has something to find.
      if (i % 2 == 0) std::ofstream(fs::path(wt) / "d0" / "f0.txt", std::ios::app) << "changed\n";
      // This status run lets git store fresh file stats in the worktree's index, so the timed runs
      // do not start with that work.
      sh("git -C '" + wt + "' status -s >/dev/null");
    }
    auto store = orvex::session_store::SessionStore::open_at(f.root / "orvex.db");
    if (!store.ok()) std::abort();
    f.store = *store;
    auto writer = f.store->lock_writer();
    for (int i = 0; i < kSessions; ++i) {
      // Session 43 lands in ox-w3/d1. The path is a subfolder, so the listing has to match a
      // session to the worktree that contains it, not to an equal path.
      std::string cwd = (f.root / "app-worktrees" / ("ox-w" + std::to_string(i % kWorktrees)) / "d1").string();
      if (!(*writer)
               ->execute("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, created_at, updated_at) "
                         "VALUES (?1, ?2, 'codex', 'm', 'auto', 't', 1, 1)",
                         "s" + std::to_string(i), cwd)
               .ok())
        std::abort();
    }
    return f;
  }();
  return made;
}

// The git runs of one listing, back to back.
std::string shell_script() {
  const Fixture& f = fixture();
  std::string script = "export GIT_OPTIONAL_LOCKS=0 GIT_TERMINAL_PROMPT=0; git -C '" + f.repo.string() +
                       "' worktree list --porcelain -z >/dev/null; for wt in '" + f.repo.string() + "' '" +
                       (f.root / "app-worktrees").string() + "'/*; do git -C \"$wt\" status --porcelain "
                       "--untracked-files=normal >/dev/null; git -C \"$wt\" rev-list --count HEAD --not --remotes "
                       ">/dev/null; done";
  return script;
}

void BM_GitWorktrees20(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    // Holds a placeholder error because the value is assigned inside the timed lambda and checked
    // outside it.
    orvex::Result<orvex::worktrees::WorktreeList> list = orvex::make_error("not run");
    add_timed(g_ours, [&] { list = orvex::worktrees::list_worktrees_for_ui(f.repo.string(), *f.store); });
    // Expects the main checkout plus 20 worktrees, and 200 / 20 = 10 sessions on the last one.
    if (!list.ok() || list->worktrees.size() != kWorktrees + 1 || list->worktrees.back().session_ids.size() != 10)
      state.SkipWithError("unexpected listing");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_GitWorktrees20)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShellGitLoop20(benchmark::State& state) {
  std::string file = (fixture().root / "list.sh").string();
  // Kept in a file so that its quotes need no second round of escaping on the command line; it is
  // written before timing starts.
  std::ofstream(file) << shell_script() << "\n";
  for (auto _ : state) add_timed(g_shell, [&] { sh("sh '" + file + "'"); });
}
BENCHMARK(BM_ShellGitLoop20)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The first listing also asks the user's shell for its search path, once per run.
  (void)orvex::worktrees::list_worktrees_for_ui(fixture().repo.string(), *fixture().store);
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark filter can leave one side out; its mean would then be 0 and the ratio meaningless,
  // so nothing is printed.
  if (g_ours.runs && g_shell.runs)
    std::printf("worktrees: git_worktrees %.1f ms, shell loop %.1f ms, ratio %.2f (target <= 1.5)\n",
                g_ours.mean() * 1000, g_shell.mean() * 1000, g_ours.mean() / g_shell.mean());
  // With an error code, a failed removal does not throw and the run still ends normally.
  std::error_code ec;
  fs::remove_all(fixture().root, ec);
  benchmark::Shutdown();
  return 0;
}
