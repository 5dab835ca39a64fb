// `git_github_work_items` over a stand-in gh that prints a 20 MB issue list,
// against the same stand-in piped into `jq -c .` in the same run: starting
// gh, reading its answer and making the work items should take at most half
// of what jq alone needs to read and write the list.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/github_fixtures.h"
#include "bench/peer_timing.h"
#include "git/github.h"
#include "harness/tool_environment.h"

namespace fs = std::filesystem;

int main() {
  fs::path dir = fs::temp_directory_path() / ("orvex-gh-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "bin");
  const std::string& list = orvex::bench::gh_list();
  std::ofstream(dir / "list.json", std::ios::binary) << list;
  fs::path gh = dir / "bin" / "gh";
  std::ofstream(gh) << "#!/bin/sh\nexec /bin/cat '" << (dir / "list.json").string() << "'\n";
  fs::permissions(gh, fs::perms::owner_all);
  fs::path quiet = dir / "quiet-shell";
  std::ofstream(quiet) << "#!/bin/sh\nexit 0\n";
  fs::permissions(quiet, fs::perms::owner_all);
  // Only the stand-in on the tool search path: no login shell's folders.
  setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("SHELL", quiet.c_str(), 1);
  orvex::harness::forget_shell_environment_probe();

  std::size_t items = 0;
  auto ours = [&] {
    auto listed = orvex::git::github_list_work_items(dir.string(), "orvex/orvex", "issue", false, "all", "", 100);
    items = listed.ok() ? listed.value().size() : 0;
  };
  auto peer = [&] { orvex::bench::run_quietly({"/bin/sh", "-c", "'" + gh.string() + "' | jq -c ."}, 0); };
  ours();
  if (items == 0) {
    std::printf("gh_commands: git_github_work_items read nothing\n");
    fs::remove_all(dir);
    return 1;
  }
  double mine = orvex::bench::median_of(5, ours);
  double theirs = orvex::bench::median_of(5, peer);
  fs::remove_all(dir);
  double ratio = mine / theirs;
  std::printf("gh_commands: git_github_work_items over %.1f MB (%zu items) %.1f ms, gh | jq -c . %.1f ms, ratio %.2f (target <= 0.5)\n",
              static_cast<double>(list.size()) / 1e6, items, mine * 1000, theirs * 1000, ratio);
  return ratio <= 0.5 ? 0 : 1;
}
