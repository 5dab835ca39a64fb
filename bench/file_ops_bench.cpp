// The file explorer's heavy operations beside the tools people compare them
// with, in the same run on the same folders:
//   copy_path of a tree of 20,000 files   vs  cp -r        (target ratio <= 1.5)
//   list_dir of a folder of 10,000 entries vs  git check-ignore --stdin -z fed
//                                              the same names (target ratio <= 2)
//
//   file_ops_bench
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/file_operations.h"
#include "fs/folder_listing.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
constexpr int kRuns = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs argv to its end with `input_file` (or /dev/null) as its standard input
// and its output discarded; false when it did not exit with one of `ok`.
bool run(std::vector<std::string> args, const std::string& input_file, std::vector<int> ok = {0}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && std::find(ok.begin(), ok.end(), WEXITSTATUS(status)) != ok.end();
}

void make_tree(const stdfs::path& root, int files) {
  const std::string body(512, 'x');
  for (int i = 0; i < files; ++i) {
    stdfs::path folder = root / ("d" + std::to_string(i / 500)) / ("e" + std::to_string(i / 50 % 10));
    if (i % 50 == 0) stdfs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << body;
  }
}

void report(const char* what, double ours, const char* peer, double theirs, double target) {
  double ratio = ours / theirs;
  std::printf("%-36s %8.1f ms   %-28s %8.1f ms   ratio %.2f (target <= %.1f)%s\n", what, ours * 1000, peer,
              theirs * 1000, ratio, target, ratio <= target ? "" : "  OVER");
}

}  // namespace

int main() {
  char work_template[] = "/tmp/orvex-file-ops-XXXXXX";
  if (!mkdtemp(work_template)) return 1;
  const stdfs::path work(work_template);
  int status = 0;

  // Copy of a 20,000-file tree.
  make_tree(work / "tree", 20000);
  std::vector<double> ours, cp;
  for (int r = 0; r < kRuns; ++r) {
    stdfs::create_directories(work / "ours");
    auto start = std::chrono::steady_clock::now();
    auto copied = orvex::fs::copy_path((work / "tree").string(), (work / "ours").string());
    ours.push_back(seconds_since(start));
    if (!copied.ok()) {
      std::fprintf(stderr, "file_ops: copy_path failed: %s\n", copied.error().c_str());
      status = 1;
    }
    start = std::chrono::steady_clock::now();
    if (!run({"cp", "-r", (work / "tree").string(), (work / "theirs").string()}, "")) status = 1;
    cp.push_back(seconds_since(start));
    stdfs::remove_all(work / "ours");
    stdfs::remove_all(work / "theirs");
  }
  report("copy_path, 20,000 files", median(ours), "cp -r", median(cp), 1.5);

  // Listing of a 10,000-entry folder inside a repository.
  const stdfs::path repo = work / "repo";
  stdfs::create_directories(repo);
  if (!run({"git", "-C", repo.string(), "init", "-q"}, "")) status = 1;
  std::ofstream(repo / ".gitignore") << "*.log\nbuild/\n";
  std::string names;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "entry" + std::to_string(i) + (i % 10 == 0 ? ".log" : ".txt");
    std::ofstream(repo / name) << "";
  }
  for (const auto& e : stdfs::directory_iterator(repo)) {
    names += e.path().filename().string();
    names.push_back('\0');
  }
  const std::string input = (work / "names").string();
  std::ofstream(input, std::ios::binary) << names;
  std::vector<double> listing, git;
  for (int r = 0; r < kRuns; ++r) {
    auto start = std::chrono::steady_clock::now();
    auto entries = orvex::fs::list_dir(repo.string());
    listing.push_back(seconds_since(start));
    if (!entries.ok() || entries->size() < 10000) status = 1;
    start = std::chrono::steady_clock::now();
    if (!run({"git", "-C", repo.string(), "check-ignore", "--stdin", "-z"}, input, {0, 1})) status = 1;
    git.push_back(seconds_since(start));
  }
  report("list_dir, 10,000 entries", median(listing), "git check-ignore --stdin -z", median(git), 2.0);

  stdfs::remove_all(work);
  return status;
}
