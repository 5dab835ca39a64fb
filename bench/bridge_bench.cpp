// Start-up to the main window's first paint, and the page -> core -> page
// round trip of a trivial synchronous command, beside the same round trip of
// a bare WebKitGTK page posting to a script message handler with a reply
// (target: at most 1.2 times), and beside a bare page that goes the way the
// program's bridge must: its handler in a second script world, reached by a
// window event there and one back. Every page posts the message the bridge
// posts (one string: token NUL kind name NUL body). The three take turns in
// rounds, each round with its own warm-up, so that a change in the machine's
// load during the run falls on all of them alike.
// Needs a display (bench/run starts Xvfb when there is none).
//
//   bridge_bench [calls]        (default 10000)
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_services/context.h"
#include "framework/app.h"
#include "page_script.h"

extern char** environ;

namespace {

using orvex::bench::run_in_page;
using orvex::framework::App;

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void wait_loaded(WebKitWebView* view) {
  bool loaded = false;
  gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                 if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                               }),
                               &loaded);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!loaded && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(view, id);
}

// Page code shared by both measurements: `call()` makes one round trip, the
// page issues the next call as soon as the answer is in. The core stamps the
// arrival of every call with its monotonic clock; the gap between two
// arrivals is one full round trip (the page's own clock is coarsened to a
// millisecond).
std::string call_loop(const std::string& call, int calls) {
  return "const call = () => " + call + ";\n" + "for (let i = 0; i < " + std::to_string(calls) +
         "; i++) await call();\nreturn 'done';";
}

using Clock = std::chrono::steady_clock;

struct Stats {
  double median = 0, p99 = 0, mean = 0;  // microseconds
};

// Adds the round trips of one round, from the arrival stamps of consecutive
// calls, its first `warmup` gaps dropped.
void add_gaps(const std::vector<Clock::time_point>& arrivals, std::size_t warmup, std::vector<double>& gaps) {
  for (std::size_t i = warmup + 1; i < arrivals.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
}

std::optional<Stats> stats_of(std::vector<double> gaps) {
  if (gaps.empty()) return std::nullopt;
  std::sort(gaps.begin(), gaps.end());
  Stats s;
  s.median = gaps[gaps.size() / 2];
  s.p99 = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
  double sum = 0;
  for (double g : gaps) sum += g;
  s.mean = sum / static_cast<double>(gaps.size());
  return s;
}

orvex::framework::AppConfig bench_config(const orvex::app::AppContext& ctx, const std::filesystem::path& dir) {
  orvex::framework::AppConfig c;
  c.product_name = ctx.product_name;
  c.version = ctx.version;
  c.identifier = ctx.identifier;
  c.windows = ctx.windows;
  c.assets = ctx.assets;
  const auto* assets = ctx.assets;
  c.page_policy = [assets](std::string_view page, std::string_view media) {
    return orvex::app::page_security_policy(*assets, page, media);
  };
  c.web_data_dir = dir / "data";
  c.web_cache_dir = dir / "cache";
  return c;
}

// The child started for the start-up figure: builds the program's context
// and main window as the program does, then prints the page's first paint
// (epoch ms).
int startup_child() {
  auto dir = std::filesystem::temp_directory_path() / ("orvex-bench-startup-" + std::to_string(getpid()));
  auto ctx = orvex::app::build_context(orvex::framework::embedded_assets());
  if (!ctx) return 1;
  App app(bench_config(*ctx, dir));
  if (!app.build()) return 1;
  auto* main = app.window("main");
  if (!main) return 1;
  wait_loaded(main->webview());
  auto painted = run_in_page(main->webview(),
                             "const e = performance.getEntriesByName('first-contentful-paint')[0];\n"
                             "if (e) return String(performance.timeOrigin + e.startTime);\n"
                             "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));\n"
                             "return String(performance.timeOrigin + performance.now());",
                             60000);
  std::filesystem::remove_all(dir);
  if (!painted) return 1;
  std::printf("%s\n", painted->c_str());
  return 0;
}

std::optional<double> measure_startup(const char* self) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const char* argv[] = {self, "--startup-child", nullptr};
  double started = epoch_ms();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return std::nullopt;
  return std::strtod(out.c_str(), nullptr) - started;
}

void print_stats(const char* name, const std::optional<Stats>& s) {
  if (!s) {
    std::printf("  %-34s failed\n", name);
    return;
  }
  std::printf("  %-34s median %8.1f us   p99 %8.1f us   mean %8.1f us\n", name, s->median, s->p99, s->mean);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return startup_child();
  int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  // Start-up to first paint: the median of a few fresh processes.
  std::vector<double> startups;
  for (int i = 0; i < 5; ++i)
    if (auto ms = measure_startup(argv[0])) startups.push_back(*ms);
  std::sort(startups.begin(), startups.end());

  auto dir = std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(getpid()));
  auto ctx = orvex::app::build_context(orvex::framework::embedded_assets());
  if (!ctx) return 1;
  App app(bench_config(*ctx, dir));
  constexpr int kWarmup = 200;
  constexpr int kRounds = 10;
  const int per_round = std::max(10, calls / kRounds);
  std::vector<Clock::time_point> ours_arrivals, bare_arrivals, world_arrivals;
  for (auto* a : {&ours_arrivals, &bare_arrivals, &world_arrivals})
    a->reserve(static_cast<std::size_t>(per_round + kWarmup + 1));
  // Only "ping" is answered: every other call of the front end fails at once,
  // as in a program where the tool or service it asks for is not there (a
  // null answer to everything made the usage check think a tool had started
  // and spin for its whole time-out), and its arrival is not counted.
  auto last_other = Clock::now();
  app.set_invoke_handler([&](App&, orvex::framework::InvokeRequest request, orvex::framework::Responder r) {
    if (request.command != "ping") {
      last_other = Clock::now();
      r.reject("\"Not available in the benchmark\"");
      return;
    }
    ours_arrivals.push_back(Clock::now());
    r.resolve("null");
  });
  if (orvex::Status built = app.build(); !built) {
    std::fprintf(stderr, "bridge_bench: %s\n", built.error().c_str());
    return 1;
  }
  auto* main = app.window("main");
  wait_loaded(main->webview());
  // The front end's start-up calls are over before the rounds begin: a second
  // without one (at most 15 s of waiting).
  for (auto end = Clock::now() + std::chrono::seconds(15);
       Clock::now() < end && Clock::now() - last_other < std::chrono::seconds(1);)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  // The message the bridge's world posts for invoke('ping', {}).
  const std::string message = "'" + main->bridge_token() + "\\u0000aping\\u0000{}'";

  // The bare page: a plain webview whose handlers answer at once. "bare"
  // lives in the page's own world; "bare-world" in a world of its own, which
  // the page reaches as ours does, by a window event there and one back.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto answer_null = G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
    static_cast<std::vector<Clock::time_point>*>(data)->push_back(Clock::now());
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
  });
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", answer_null, &bare_arrivals);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bareWorld", "bare-world");
  g_signal_connect(content, "script-message-with-reply-received::bareWorld", answer_null, &world_arrivals);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>bare</title><p>bare</p>", "about:blank");
  wait_loaded(WEBKIT_WEB_VIEW(view));
  run_in_page(WEBKIT_WEB_VIEW(view),
              "const h = window.webkit.messageHandlers.bareWorld;\n"
              "window.addEventListener('call', (e) => { const id = e.detail.slice(0, e.detail.indexOf('\\u0000'));\n"
              "  h.postMessage(" + message + ").then((r) =>\n"
              "    window.dispatchEvent(new CustomEvent('reply', { detail: id + '\\u00001' + r }))); });\n"
              "return '';",
              60000, "bare-world");
  run_in_page(WEBKIT_WEB_VIEW(view),
              "window.benchNext = 1; window.benchWaiting = new Map();\n"
              "window.addEventListener('reply', (e) => { const id = e.detail.slice(0, e.detail.indexOf('\\u0000'));\n"
              "  const r = window.benchWaiting.get(id); window.benchWaiting.delete(id); r(); });\n"
              "return '';");

  struct Measured {
    WebKitWebView* view;
    std::string call;
    std::vector<Clock::time_point>* arrivals;
    std::vector<double> gaps;
  };
  Measured ours_m{main->webview(), "window.__ORVEX__.invoke('ping', {})", &ours_arrivals, {}};
  Measured bare_m{WEBKIT_WEB_VIEW(view), "window.webkit.messageHandlers.bare.postMessage(" + message + ")",
                  &bare_arrivals, {}};
  Measured world_m{WEBKIT_WEB_VIEW(view),
                   "new Promise((r) => { const id = String(window.benchNext++); window.benchWaiting.set(id, r);\n"
                   "  window.dispatchEvent(new CustomEvent('call', { detail: id + '\\u0000aping\\u0000{}' })); })",
                   &world_arrivals, {}};
  for (int round = 0; round < kRounds; ++round)
    for (Measured* m : {&ours_m, &bare_m, &world_m}) {
      m->arrivals->clear();
      run_in_page(m->view, call_loop(m->call, per_round + kWarmup + 1));
      add_gaps(*m->arrivals, kWarmup, m->gaps);
    }
  auto ours = stats_of(ours_m.gaps);
  auto bare = stats_of(bare_m.gaps);
  auto bare_world = stats_of(world_m.gaps);

  std::printf("bridge_bench (%d calls each, in %d rounds)\n", per_round * kRounds, kRounds);
  if (startups.empty())
    std::printf("  %-34s failed\n", "start-up to first paint");
  else
    std::printf("  %-34s median %8.1f ms   (%zu runs, best %.1f ms)\n", "start-up to first paint",
                startups[startups.size() / 2], startups.size(), startups.front());
  print_stats("invoke round trip (Orvex bridge)", ours);
  print_stats("bare WebKitGTK postMessage+reply", bare);
  print_stats("bare, through a second world", bare_world);
  if (ours && bare && bare->median > 0)
    std::printf("  ratio (median)                     %.2fx   (target <= 1.2x)\n", ours->median / bare->median);
  if (ours && bare_world && bare_world->median > 0)
    std::printf("  ratio to the second-world peer     %.2fx\n", ours->median / bare_world->median);
  std::filesystem::remove_all(dir);
  return ours && bare ? 0 : 1;
}
