// The phone's process tree of a shell with 1,000 sleeping children against
// `ps -e -o pid=,ppid=,rss=,cputime=`, and the phone's folder listing of a
// 100,000-entry folder against `ls -f | sort`, each in the same run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "peer_timing.h"
#include "platform/process_snapshot.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;

// Runs two comparisons in turn, each building its own load, timing our call and then the peer
// command, and cleaning up before the results are printed. The medians come from nine runs for the
// process tree and five for the folder. Each peer command runs once untimed before it is measured.
int main() {
  pid_t shell = fork();
  if (shell == 0) {
    // The child leads a process group of its own, which the sleeping processes inherit, so one
    // `kill(-shell, ...)` later ends them all.
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", "i=0; while [ $i -lt 1000 ]; do sleep 600 & i=$((i+1)); done; wait",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::vector<std::uint32_t> roots = {static_cast<std::uint32_t>(shell)};
  std::size_t listed = 0;
  // 1001 is the shell plus its 1,000 children. The wait gives up after 400 tries of 50 ms, about
  // 20 seconds, and the count reached is printed.
  for (int wait = 0; wait < 400 && listed < 1001; ++wait) {
    auto list = orvex::platform::process_tree_list(roots);
    listed = list.ok() ? list->size() : 0;
    if (listed < 1001) usleep(50'000);
  }
  const double ours = median_of(9, [&] { (void)orvex::platform::process_tree_list(roots); });
  const std::vector<std::string> ps = {"ps", "-e", "-o", "pid=,ppid=,rss=,cputime="};
  run_quietly(ps, 0);
  const double peer = median_of(9, [&] { run_quietly(ps, 0); });
  kill(-shell, SIGKILL);
  waitpid(shell, nullptr, 0);
  std::printf("process tree of a shell with %zu processes\n", listed);
  std::printf("  process_tree_list                %8.4f s\n", ours);
  std::printf("  ps -e -o pid=,ppid=,rss=,cputime= %8.4f s\n", peer);
  std::printf("  ratio to ps                      %.2fx   (target <= 1.0x)\n", ours / peer);

  const char* tmp = std::getenv("TMPDIR");
  fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("orvex-bench-folder-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // 7919 shares no factor with 100,000, so each number occurs once but out of order: 0, 7919,
  // 15838, and 2947 at i = 13.
  for (int i = 0; i < 100'000; ++i) std::ofstream(folder / ("File " + std::to_string(i * 7919 % 100'000) + ".txt"));
  auto params = orvex::json::parse("{\"path\":\"" + folder.string() + "\",\"offset\":500}").value();
  std::size_t total = 0;
  const double list = median_of(5, [&] {
    auto listing = orvex::mobile_pc::phone_folder_list(params, {});
    total = listing.ok() ? (*listing)["total"].as_uint() : 0;
  });
  // The folder arrives as `$0`, so the shell does not interpret characters in its path.
  const std::vector<std::string> ls_sort = {"/bin/sh", "-c", "ls -f \"$0\" | sort", folder.string()};
  run_quietly(ls_sort, 0);
  const double sorted = median_of(5, [&] { run_quietly(ls_sort, 0); });
  fs::remove_all(folder);
  std::printf("folder listing of %zu entries\n", total);
  std::printf("  pc.files.list                    %8.4f s\n", list);
  std::printf("  ls -f | sort                     %8.4f s\n", sorted);
  std::printf("  ratio to ls -f | sort            %.2fx   (target <= 2.0x)\n", list / sorted);
}
