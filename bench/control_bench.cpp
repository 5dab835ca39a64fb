// The local control path, two figures:
// 1. `orvex app models.list` from process start to exit against a loopback
//    endpoint that answers at once, beside `git --version` in the same run
//    (the ratio is printed; target at most 10x).
// 2. One request through the real endpoint to a real page and its
//    `control_reply` back, on loopback: the median round trip (target under
//    5 ms). Needs a display (bench/run starts Xvfb when there is none).
//
//   control_bench [runs]        (default 30 client starts, 300 requests)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_services/context.h"
#include "commands/registry.h"
#include "control/control_host.h"
#include "framework/app.h"
#include "page_script.h"

// Times a client process against a stub endpoint first, then single requests against the real
// control host and page. For the first figure, main alternates spawned runs of the client and git
// while InstantEndpoint answers from its own thread, so no page is involved. For the second,
// endpoint_figure builds the app and its host, and a client thread calls round_trip while the main
// thread keeps the GLib loop turning, without which the page could not answer. The main thread
// reads the samples only after joining the client.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's order is kept. An even count takes the upper middle value:
// 1, 2, 3, 4 gives index 2, which is 3. An empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
// The index is p times the count, rounded down: 300 samples at 0.9 give index 270, the 271st
// smallest. The min keeps p = 1 inside the list.
double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Milliseconds from spawn to exit of one run, its output thrown away.
double time_run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  // These hold pointers into the strings of env_text and copy, so each string list must be
  // complete before its pointers are taken: a later insertion could move the strings and leave the
  // pointers dangling.
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  // The search through PATH is for the bare name git; a program name containing a slash is used as
  // it stands.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A loopback endpoint that answers every line at once.
class InstantEndpoint {
 public:
  InstantEndpoint() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is still zero, so the kernel picks a free one, and getsockname below reads it
    // back for endpoint_.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    endpoint_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    thread_ = std::thread([this] {
      for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
        char ch;
        while (read(c, &ch, 1) == 1 && ch != '\n') {
        }
        const char reply[] = "{\"ok\":true,\"result\":{\"harnesses\":[]}}\n";
        send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        // The close marks the end of the reply for a client that reads until the connection ends.
        close(c);
      }
    });
  }
  ~InstantEndpoint() {
    // Wakes the thread blocked in accept, which then fails and ends the loop. The descriptor is
    // closed only after the join, so its number cannot be reused while the thread may still call
    // accept on it.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  const std::string& endpoint() const { return endpoint_; }

 private:
  int fd_;
  std::string endpoint_;
  std::thread thread_;
};

// One request line through the endpoint; the milliseconds to the reply.
double round_trip(const std::string& endpoint, const std::string& line) {
  auto start = Clock::now();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1))));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return -1;
  send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  char buf[256];
  // Reads until the endpoint closes the connection, so the measured time runs to that close and
  // not just to the first bytes of the reply.
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int endpoint_figure(int requests) {
  auto ctx = orvex::app::build_context(orvex::framework::embedded_assets());
  if (!ctx) return 1;
  auto dir = fs::temp_directory_path() / ("orvex-control-bench-" + std::to_string(getpid()));
  orvex::framework::AppConfig c;
  c.product_name = ctx->product_name;
  c.version = ctx->version;
  c.identifier = ctx->identifier;
  c.windows = ctx->windows;
  c.assets = ctx->assets;
  c.web_data_dir = dir / "data";
  c.web_cache_dir = dir / "cache";
  orvex::framework::App app(std::move(c));
  app.set_invoke_handler([](orvex::framework::App& a, orvex::framework::InvokeRequest r, orvex::framework::Responder s) {
    orvex::commands::handle_invoke(&a, &a.states(), std::move(r), std::move(s));
  });
  if (!app.build()) return 1;
  auto host = orvex::control::ControlHost::start(app);
  if (!host) return 1;
  fs::create_directories(dir / "work");
  if (!(*host)->enable_lead("main", "lead1", (dir / "work").string())) return 1;
  orvex::platform::Environment env;
  (*host)->apply_session_env("lead1", env);
  // The newline ends the request. The line is built once and sent unchanged for every trip, with
  // the token that apply_session_env put into env.
  std::string line = "{\"token\":\"" + env.get(orvex::control::kControlTokenVar).value_or("") +
                     "\",\"namespace\":\"control\",\"action\":\"list\",\"input\":{},\"requestId\":\"r\"}\n";
  auto* view = app.window("main")->webview();
  // The listener script below needs a loaded page. The deadline is checked between loop
  // iterations, each of which may block until an event arrives.
  auto end = Clock::now() + std::chrono::seconds(60);
  while (webkit_web_view_is_loading(view) && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  orvex::bench::run_in_page(view, R"(
    window.__ORVEX__.listen("orvex-control-request", (p) =>
      window.__ORVEX__.invoke("control_reply", { id: p.id, response: { ok: true, result: [] } }));
    return "ok";)");
  std::vector<double> trips;
  std::atomic<bool> done{false};
  std::thread client([&] {
    // The first 20 trips warm up the path and are dropped: for 300 requests, 320 are sent and 300
    // kept.
    for (int i = 0; i < requests + 20; ++i) {
      double ms = round_trip((*host)->endpoint(), line);
      if (i >= 20) trips.push_back(ms);
    }
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE) || (std::this_thread::yield(), true);
  client.join();
  std::printf("endpoint round trip (line -> page -> control_reply -> line), %d requests: median %.2f ms, p90 %.2f ms "
              "(target: median under 5 ms)\n",
              requests, median(trips), pct(trips, 0.9));
  (*host)->shutdown();
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // At least 5 runs; text that is not a number reads as 0 and so becomes 5 as well.
  int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
  fs::path orvex = fs::path(argv[0]).parent_path() / "orvex";
  InstantEndpoint endpoint;
  std::vector<std::string> env = {"ORVEX_APP_ENDPOINT=" + endpoint.endpoint(), "ORVEX_APP_TOKEN=bench"};
  std::vector<double> ours, git;
  // The two programs take turns, so a change in machine load touches both. The first two pairs are
  // warm-up and are not kept.
  for (int i = 0; i < runs + 2; ++i) {
    double a = time_run({orvex.string(), "app", "models.list"}, env);
    double b = time_run({"git", "--version"}, {});
    if (i >= 2) {
      ours.push_back(a);
      git.push_back(b);
    }
  }
  double m_ours = median(ours), m_git = median(git);
  std::printf("client start to exit, %d runs: orvex app models.list median %.2f ms, git --version median %.2f ms, "
              "ratio %.1fx (target: at most 10x)\n",
              runs, m_ours, m_git, m_git > 0 ? m_ours / m_git : 0.0);
  return endpoint_figure(runs * 10);
}
