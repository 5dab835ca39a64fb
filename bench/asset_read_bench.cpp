// A large local file read into a page through its asset address, beside curl
// fetching the same file from a loopback `python3 -m http.server` in the same
// run. Needs a display (bench/run starts Xvfb when there is none).
//
//   asset_read_bench [megabytes]        (default 200)
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/asset_protocol.h"
#include "page_script.h"

// Handed to posix_spawnp so that the children get this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvex::bench::run_in_page;
using orvex::framework::App;

// The number of runs that count. Both loops make one more and drop the first, and a list of any
// other length is reported as a failure. An odd number gives the median a true middle value.
constexpr int kRuns = 5;

// Writes the same pseudo-random megabyte again and again, so even a large file is made quickly.
// The fixed seed gives the same bytes on every run.
void write_file(const fs::path& path, std::size_t megabytes) {
  std::vector<char> block(1 << 20);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i < block.size(); i += 8) {
    std::uint64_t v = random();
    std::memcpy(block.data() + i, &v, 8);
  }
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < megabytes; ++i) {
    // Changing the first byte keeps neighbouring megabytes from being identical; the value repeats
    // after 256 of them.
    block[0] = static_cast<char>(i);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// Returns a port number the kernel picked, or 0 on failure. The zeroed sin_port asks for any free
// port, getsockname tells which one it was, and closing the socket leaves it for the server to
// bind.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(s);
  return port;
}

// Starts a program found through PATH and returns its pid, or -1. The argv pointers point into the
// strings of args, so args must stay alive and unchanged until the spawn call returns. The caller
// has to wait for the child.
pid_t spawn(std::vector<std::string> args, bool quiet) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends both output streams to /dev/null, which keeps the server's request log out of the
  // printed results.
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  // posix_spawnp returns an error number and may leave pid unspecified, so it is set back to -1
  // for the caller's test.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Seconds curl takes for the whole download, or nullopt when it failed.
std::optional<double> curl_seconds(const std::string& url) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // -f turns an HTTP error into a failing exit status, and -w prints curl's own total time to
  // stdout while the body goes to /dev/null. The time is therefore curl's measure of the transfer,
  // without the cost of starting the process.
  std::vector<std::string> args{"curl", "-sf", "-o", "/dev/null", "-w", "%{time_total}", url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end; otherwise the read loop would never see the
  // end of the pipe, even after curl has exited.
  close(fds[1]);
  std::string out;
  char buf[64];
  ssize_t n;
  while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::strtod(out.c_str(), nullptr);
}

// Sorts its own copy. The list must not be empty; for five values it returns the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 in atoi and is raised to 1 MB.
  std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 200;
  // The last argument 0 keeps a value the user has already set. It has to happen before WebKit is
  // started by the build below.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  fs::path dir = fs::temp_directory_path() / ("orvex-asset-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "files");
  // The space in the name has to be escaped in an address, as the %20 in curl's URL below does.
  fs::path file = dir / "files" / "large file.bin";
  write_file(file, megabytes);
  const std::size_t bytes = megabytes << 20;

  orvex::framework::AppConfig config;
  config.product_name = "Orvex";
  config.version = "bench";
  config.identifier = "com.orvex.desktop";
  config.assets = &orvex::framework::embedded_assets();
  config.web_data_dir = dir / "web-data";
  config.web_cache_dir = dir / "web-cache";
  // The scope names only the files folder, which holds the file the page is going to read.
  config.asset_scope = {dir / "files"};
  config.windows.push_back(orvex::framework::WindowConfig{.label = "main", .title = "Orvex"});
  App app(std::move(config));
  if (orvex::Status built = app.build(); !built) {
    std::fprintf(stderr, "asset_read_bench: %s\n", built.error().c_str());
    fs::remove_all(dir);
    return 1;
  }
  WebKitWebView* view = app.window("main")->webview();
  while (webkit_web_view_is_loading(view)) g_main_context_iteration(nullptr, TRUE);

  // The page reads the whole file into memory, as a video or image would.
  std::string address = orvex::framework::asset_address(file.string());
  // The page times itself and answers with seconds and byte count in one string, such as "0.25
  // 209715200", so the trip into and out of the script is not measured.
  std::string read_script = "const t0 = performance.now(); const r = await fetch('" + address +
                            "'); const b = await r.arrayBuffer();"
                            " return (performance.now() - t0) / 1000 + ' ' + b.byteLength;";
  std::vector<double> page;
  for (int i = 0; i < kRuns + 1; ++i) {
    auto out = run_in_page(view, read_script);
    if (!out) break;
    double seconds = std::strtod(out->c_str(), nullptr);
    std::size_t got = std::strtoull(out->substr(out->find(' ') + 1).c_str(), nullptr, 10);
    // A cut-off read would look fast, so a wrong size ends the loop. The list then stays short and
    // the result is printed as failed.
    if (got != bytes) {
      std::fprintf(stderr, "asset_read_bench: the page read %zu of %zu bytes\n", got, bytes);
      break;
    }
    if (i > 0) page.push_back(seconds);  // the first run warms the caches
  }

  int port = free_port();
  std::vector<double> loopback;
  pid_t server = spawn({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                        (dir / "files").string()},
                       true);
  if (server > 0) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/large%20file.bin";
    // The server needs a moment before it listens, so its root page is asked for up to 100 times
    // with 100 ms between tries. If it never answers, the downloads below fail too and leave the
    // list short.
    for (int i = 0; i < 100 && !curl_seconds("http://127.0.0.1:" + std::to_string(port) + "/"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < kRuns + 1; ++i)
      if (auto s = curl_seconds(url); s && i > 0) loopback.push_back(*s);
    kill(server, SIGTERM);
    // Collects the child, so the server is gone before its folder is deleted.
    waitpid(server, nullptr, 0);
  }
  fs::remove_all(dir);

  std::printf("asset_read_bench (%zu MB, median of %d)\n", megabytes, kRuns);
  if (page.size() == static_cast<std::size_t>(kRuns))
    std::printf("  %-40s %8.3f s  (%.0f MB/s)\n", "page fetch through the asset address", median(page),
                megabytes / median(page));
  else
    std::printf("  %-40s failed\n", "page fetch through the asset address");
  if (loopback.size() == static_cast<std::size_t>(kRuns))
    std::printf("  %-40s %8.3f s  (%.0f MB/s)\n", "curl from python3 -m http.server", median(loopback),
                megabytes / median(loopback));
  else
    std::printf("  %-40s failed\n", "curl from python3 -m http.server");
  // The ratio needs both medians, so an incomplete list ends here with status 1. A ratio above the
  // target is only printed and does not change the exit status.
  if (page.size() != static_cast<std::size_t>(kRuns) || loopback.size() != static_cast<std::size_t>(kRuns)) return 1;
  std::printf("  ratio                                    %.2fx   (target <= 1.5x)\n", median(page) / median(loopback));
  return 0;
}
