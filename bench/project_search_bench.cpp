// The project file list and text search on a generated, seeded tree of
// UTF-8 text files committed to a repository, beside the tools that do the
// same work: git's own listing, ripgrep's search and file walk. Each line
// prints both median times (one warm-up, then five runs), their ratio (the
// target is at most 1.2) and whether both found the same files or matches.
//
// ORVEX_BENCH_PROJECT_FILES sets the tree's size (200,000 by default).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/project_files.h"
#include "search/project_search.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orvex::records::SearchOptions;

// None of these contains "zqxv", so only the lines that `make_tree` marks can match the queries.
const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "parse", "token", "value", "return", "struct",
                              "index", "buffer", "render", "query", "match", "folder", "stream", "config", "layout"};

// Runs a program; its standard output, or nothing when it failed to start.
std::string run(const std::vector<std::string>& argv, const fs::path& cwd) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // Descriptor 1 now holds the pipe, so both originals can go.
    close(out[1]);
    int null = open("/dev/null", O_WRONLY);
    // The tool's messages are dropped, so they cannot mix with the report.
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // `execvp` needs the null at the end. The pointers refer to the strings in `argv`, which stay
    // alive until the program is replaced.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // `_exit` leaves without flushing the output buffers copied from the parent, which could
    // otherwise print the same text twice.
    _exit(127);
  }
  // While the parent holds a write end, the read loop below would never see the end of the output.
  close(out[1]);
  std::string text;
  char buf[1 << 16];
  // Drain the pipe before waiting: a program with more output than the pipe holds blocks until
  // someone reads, and waiting first would hang both sides.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// Sorts the five timed runs and takes index 2, the middle one, so one slow run does not move the
// result. Whatever `body` assigns to its captures is left from the last run, and the callers
// compare that.
double median_seconds(const std::function<void()>& body) {
  body();  // warm-up
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    body();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

// Takes seconds and prints milliseconds. A peer time of zero prints ratio 0.00 rather than
// dividing by it.
void report(const std::string& what, double ours, double peer, const std::string& peer_name, bool same) {
  std::printf("project_search %-44s orvex %8.1f ms  %-34s %8.1f ms  ratio %.2f  %s\n", what.c_str(), ours * 1e3,
              peer_name.c_str(), peer * 1e3, peer > 0 ? ours / peer : 0.0, same ? "same results" : "RESULTS DIFFER");
  // The runs are long; flushing shows each line as soon as it is known, even when the output goes
  // to a pipe.
  std::fflush(stdout);
}

// Files of a few KiB of words; one line in about 90,000 holds "Zqxv" or
// "zqxv" standing alone, one in about 90,000 "zqxvword" inside a longer word.
void make_tree(const fs::path& root, int files) {
  // The fixed seed gives the same tree on each run with the same standard library.
  std::mt19937 random(34);
  std::uniform_int_distribution<int> word(0, static_cast<int>(std::size(kWords)) - 1);
  std::uniform_int_distribution<int> lines(20, 90);
  std::uniform_int_distribution<int> rare(0, 89999);
  for (int i = 0; i < files; ++i) {
    // 50 files to a `d` folder and 2,500 to an `m` folder: file 7512 is m3/d150/f7512.txt.
    fs::path file = root / ("m" + std::to_string(i / 2500)) / ("d" + std::to_string(i / 50)) / ("f" + std::to_string(i) + ".txt");
    // Only the first file of each fifty creates the folder, so the files must be written in order.
    if (i % 50 == 0) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    int n = lines(random);
    for (int l = 0; l < n; ++l) {
      std::string line;
      for (int w = 0; w < 6; ++w) line += std::string(kWords[word(random)]) + (w < 5 ? " " : "");
      int r = rare(random);
      // Each marker tests one option. Plain "zqxv" finds the first and third, the search that
      // ignores case finds all three, and the case-sensitive whole-word search finds only the
      // first, since "Zqxv" differs in case and "zqxvword" runs on.
      if (r == 0) line += " zqxv done";
      else if (r == 1) line += " Zqxv(done)";
      else if (r == 2) line += " zqxvword";
      out << line << '\n';
    }
  }
}

using Pairs = std::set<std::pair<std::string, unsigned>>;

// Reads rows of the form path:line:text, splitting at the first two colons; the generated paths
// hold none. "./m0/d1/f50.txt:12:alpha" becomes ("m0/d1/f50.txt", 12).
Pairs rg_matches(const std::string& out) {
  Pairs set;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string row = out.substr(at, end - at);
    at = end + 1;
    std::size_t a = row.find(':'), b = row.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string path = row.substr(0, a);
    // `rg` was given ".", so its paths may start with "./"; they are stripped to compare with our
    // relative paths.
    if (path.starts_with("./")) path = path.substr(2);
    set.emplace(path, static_cast<unsigned>(std::stoul(row.substr(a + 1, b - a - 1))));
  }
  return set;
}

// Keyed by file and line, so several matches on one line count once, as `rg` prints one row for a
// line.
Pairs our_matches(const orvex::records::ProjectSearchResult& result) {
  Pairs set;
  for (const auto& m : result.matches) set.emplace(m.relative, m.line);
  return set;
}

// Runs the same query both ways and reports it. The caller must keep `rg_flags` in step with the
// two booleans ("-i" with `case_sensitive` false, "-w" with `whole_word` true), or the result sets
// will differ.
void compare_search(const fs::path& folder, const std::string& label, const std::vector<std::string>& rg_flags,
                    bool case_sensitive, bool whole_word, const std::string& query) {
  SearchOptions options;
  options.cwd = folder.string();
  options.query = query;
  options.case_sensitive = case_sensitive;
  options.whole_word = whole_word;
  orvex::records::ProjectSearchResult ours;
  std::string theirs;
  std::vector<std::string> argv{"rg", "-n", "--no-heading", "--with-filename", "-F"};
  argv.insert(argv.end(), rg_flags.begin(), rg_flags.end());
  // "--" ends the options, so a query starting with a dash is still taken as the pattern.
  argv.insert(argv.end(), {"--", query, "."});
  double t_ours = median_seconds([&] {
    std::atomic<bool> cancel{false};
    ours = orvex::search::search_project_files(folder.string(), options, cancel).value();
  });
  double t_rg = median_seconds([&] { theirs = run(argv, folder); });
  std::string peer = "rg -n -F";
  for (const auto& f : rg_flags) peer += " " + f;
  // A truncated result never counts as the same, even if its matches agree.
  report(label + " \"" + query + "\" (" + std::to_string(ours.matches.size()) + " lines)", t_ours, t_rg, peer,
         !ours.truncated && our_matches(ours) == rg_matches(theirs));
}

}  // namespace

int main() {
  const char* size = std::getenv("ORVEX_BENCH_PROJECT_FILES");
  const int files = size ? std::atoi(size) : 200'000;
  // An array and not a pointer to a literal, because `mkdtemp` writes the final name into it.
  char pattern[] = "/tmp/orvex-project-search-bench-XXXXXX";
  const fs::path root(mkdtemp(pattern));
  const fs::path repo = root / "repo";
  make_tree(repo, files);
  const std::string q = "'" + repo.string() + "'";
  // `gc.auto=0` keeps git from starting a repack that could run on into the timings. The name and
  // email are given here so that the commit works on a machine with no git identity.
  if (std::system(("git -C " + q + " init -q -b main && git -C " + q + " add -A && git -C " + q +
                   " -c gc.auto=0 -c user.name=b -c user.email=b@b commit -q -m tree")
                      .c_str()) != 0) {
    std::fprintf(stderr, "project_search: could not make the repository\n");
    return 1;
  }

  std::vector<orvex::records::ProjectFile> listed;
  std::string git_out;
  double t_list = median_seconds([&] { listed = orvex::search::collect_project_files(repo.string()).value(); });
  double t_git = median_seconds([&] { git_out = run({"git", "ls-files", "-co", "--exclude-standard", "-z"}, repo); });
  // `-z` ends each path with a NUL, so counting NULs counts files.
  std::size_t git_count = static_cast<std::size_t>(std::count(git_out.begin(), git_out.end(), '\0'));
  // Our list is expected to stop at 20,000 files: with the default 200,000 it should hold 20,000,
  // with 5,000 all of them. Only the counts are compared here, not the names.
  report("list_project_files (git, " + std::to_string(listed.size()) + " files)", t_list, t_git,
         "git ls-files -co --exclude-standard -z", listed.size() == std::min<std::size_t>(git_count, 20'000));

  compare_search(repo, "search_project git plain", {}, true, false, "zqxv");
  compare_search(repo, "search_project git case-insensitive", {"-i"}, false, false, "ZQXV");
  compare_search(repo, "search_project git whole word", {"-w"}, true, true, "zqxv");

  // A part of the tree without .git, within the walk's limits.
  const fs::path part = root / "part";
  fs::create_directories(part);
  // Six folders of 2,500 make 15,000 files at most, below the 20,000 expected as the limit above.
  // A smaller tree has fewer folders, so the loop stops at the first one missing.
  for (int m = 0; m < 6 && fs::exists(repo / ("m" + std::to_string(m))); ++m)
    fs::copy(repo / ("m" + std::to_string(m)), part / ("m" + std::to_string(m)), fs::copy_options::recursive);
  std::string rg_files;
  double t_walk = median_seconds([&] { listed = orvex::search::collect_project_files(part.string()).value(); });
  // With both flags `rg` skips nothing for ignore rules or hidden names.
  double t_rg_files = median_seconds([&] { rg_files = run({"rg", "--files", "--no-ignore", "--hidden"}, part); });
  std::set<std::string> ours_files, rg_set;
  for (const auto& f : listed) ours_files.insert(f.relative);
  for (std::size_t at = 0; at < rg_files.size();) {
    std::size_t end = rg_files.find('\n', at);
    std::string f = rg_files.substr(at, end - at);
    rg_set.insert(f.starts_with("./") ? f.substr(2) : f);
    at = end + 1;
  }
  report("walk (" + std::to_string(listed.size()) + " files)", t_walk, t_rg_files, "rg --files --no-ignore --hidden",
         ours_files == rg_set);
  compare_search(part, "in-process plain", {"--no-ignore", "--hidden"}, true, false, "zqxv");
  compare_search(part, "in-process case-insensitive", {"--no-ignore", "--hidden", "-i"}, false, false, "ZQXV");
  compare_search(part, "in-process whole word", {"--no-ignore", "--hidden", "-w"}, true, true, "zqxv");

  // With an error code, a failed cleanup neither throws nor changes the exit status.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
