// The activity log against peer tools, in the same run on the same data:
// - the range list of 20,000 events and 20,000 notes written as the JSON
//   reply, beside `sqlite3 -json` running the same two selects on the same
//   file (target: within 1.5 times the CLI);
// - the desktop summary of a 100,000-event window served by a loopback
//   server in ActivityWatch's shape, beside `jq` summing the same events per
//   app from the same JSON file (target: at most jq's time).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "activity/activitywatch.h"
#include "activity/store.h"
#include "json/codec.h"
#include "records/activitywatch_replies.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace orvex;

// The CLI benchmark repeats this count as a literal LIMIT 20000 in its SQL text, so the two must
// change together. Offsets such as 2 * kRows * 1000 are computed in int: that is 40,000,000 now
// and would overflow above 1,073,741 rows.
constexpr int kRows = 20'000;
constexpr int kWindowEvents = 100'000;
constexpr std::int64_t kStart = 1'741'046'400'000;  // 2025-03-04T00:00:00Z

// The directory is made on the first call and kept in a static, so the database, the jq input and
// the final removal in main all share one path. mkdtemp rewrites the X's in place, which is why
// the pattern is a writable array and not a string literal.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-activity-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Both list benchmarks share this one filling. A failure is kept as well: once the lambda has
// returned null, later calls get null without another try, and the callers skip.
std::shared_ptr<activity::ActivityDb> filled_db() {
  static std::shared_ptr<activity::ActivityDb> db = []() -> std::shared_ptr<activity::ActivityDb> {
    fs::path file = work_dir() / "activity.db";
    // The store's own open comes first because the inserts below create no tables and rely on
    // finding them there.
    auto opened = activity::activity_db_connect(file.string());
    if (opened->open_failure()) return nullptr;
    auto conn = sqlite::Connection::open(file.string());
    // One transaction covers the 40,000 inserts. Without it SQLite would commit each row by itself
    // and the setup would take far longer.
    if (!conn.ok() || !conn->exec("BEGIN").ok()) return nullptr;
    for (int i = 0; i < kRows; ++i) {
      // Rows lie one second apart, so the last one is at kStart + 19,999,000 ms, well inside the
      // 40,000,000 ms range that both benchmarks ask for.
      std::int64_t ts = kStart + i * 1000;
      if (!conn->execute("INSERT INTO activity_events (ts, kind, block_id, session_id, harness, model, cwd, branch, "
                         "title, text, duration_ms) VALUES (?1, ?2, ?3, 'session-1', 'claude', 'opus', "
                         "'/home/me/orvex', 'main', 'Fix the tray', ?4, ?5)",
                         ts, i % 2 ? "turn" : "prompt", "block-" + std::to_string(i),
                         "Make the tray icon follow the theme and add a test for item " + std::to_string(i),
                         static_cast<std::int64_t>(i * 10))
               .ok() ||
          !conn->execute("INSERT INTO activity_notes (ts, first_event_id, last_event_id, body) VALUES (?1, ?2, ?3, ?4)",
                         ts, static_cast<std::int64_t>(i), static_cast<std::int64_t>(i + 1),
                         "- Reworked the tray icon so it follows the desktop theme; tests cover light and dark.")
               .ok()) {
        return nullptr;
      }
    }
    if (!conn->exec("COMMIT").ok()) return nullptr;
    return opened;
  }();
  return db;
}

void BM_ActivityListRangeJson(benchmark::State& state) {
  auto db = filled_db();
  if (!db) return state.SkipWithError("could not fill the database");
  for (auto _ : state) {
    auto list = activity::activity_list_range(*db, kStart, kStart + 2 * kRows * 1000);
    // A short list would be quicker to write and would flatter the result, so both counts are
    // checked on every run.
    if (!list.ok() || list->events.size() != kRows || list->notes.size() != kRows)
      return state.SkipWithError("list failed");
    auto text = json::to_json(list.value());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ActivityListRangeJson)->Unit(benchmark::kMillisecond);

void BM_SqliteCliActivityListJson(benchmark::State& state) {
  auto db = filled_db();
  if (!db) return state.SkipWithError("could not fill the database");
  // Both selects share this clause. The id breaks ties between equal timestamps, and the limit
  // equals the number of rows, so nothing is cut off.
  const std::string range = " WHERE ts >= " + std::to_string(kStart) + " AND ts < " +
                            std::to_string(kStart + 2 * kRows * 1000) + " ORDER BY ts ASC, id ASC LIMIT 20000";
  const std::string sql =
      "SELECT id, ts, kind, session_id, harness, model, cwd, branch, title, text, duration_ms FROM activity_events" +
      range + "; SELECT id, ts, first_event_id, last_event_id, body, kind, span_start, span_end FROM activity_notes" +
      range + ";";
  for (auto _ : state) {
    // The time includes starting the sqlite3 process and opening the file, on every iteration.
    if (!bench::run_program({"sqlite3", "-json", (work_dir() / "activity.db").string(), sql}))
      return state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_SqliteCliActivityListJson)->Unit(benchmark::kMillisecond);

// The window bucket's events as ActivityWatch sends them, also kept in a
// file for jq.
const std::string& window_events_body() {
  static const std::string body = [] {
    const char* apps[] = {"Code.exe", "firefox", "Slack", "Terminal", "zoom.us", "Finder", "Spotify", "Mail"};
    std::string out = "[";
    for (int i = 0; i < kWindowEvents; ++i) {
      // Events are 3 seconds apart, so 100,000 of them span 300,000 seconds, about 3.5 days. That
      // fits the four-day window the summary asks for.
      std::int64_t ts = kStart + static_cast<std::int64_t>(i) * 3000;
      std::string stamp = records::utc_millis_text(ts);
      stamp.pop_back();  // "Z" becomes the offset form ActivityWatch writes
      if (i) out += ",";
      // The three zeros turn milliseconds into microseconds before the offset. The eight apps take
      // turns, which gives each exactly 12,500 events; the benchmark's check for eight apps
      // depends on that.
      out += R"({"id":)" + std::to_string(i) + R"(,"timestamp":")" + stamp + R"(000+00:00","duration":2.5,"data":)" +
             R"({"app":")" + apps[i % 8] + R"(","title":"store.cpp - orvex - window )" + std::to_string(i % 97) + R"("}})";
    }
    out += "]";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before jq can be started on it.
    std::ofstream(work_dir() / "window-events.json") << out;
    return out;
  }();
  return body;
}

void BM_DesktopSummary100kEvents(benchmark::State& state) {
  const std::string& body = window_events_body();
  httplib::Server server;
  server.Get("/api/0/buckets/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"aw-watcher-window_bench":{"type":"currentwindow","hostname":"bench"}})", "application/json");
  });
  // The pattern accepts any bucket name and the handler ignores the query, so every request is
  // answered with the whole array, whatever range it names.
  server.Get(R"(/api/0/buckets/([^/]+)/events)",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
  // Binding happens before the thread starts, so the port is known here and the base address can
  // be built from it.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/0";
  for (auto _ : state) {
    auto summary = activity::desktop_activity_summary_at(base, kStart, kStart + 4 * 86'400'000);
    if (!summary.available || summary.apps.size() != 8) {
      state.SkipWithError("summary failed");
      // Leaving by break and not by return matters: the server must still be stopped and its
      // thread joined, since destroying a joinable std::thread ends the program.
      break;
    }
    benchmark::DoNotOptimize(summary);
  }
  server.stop();
  thread.join();
}
BENCHMARK(BM_DesktopSummary100kEvents)->Unit(benchmark::kMillisecond);

void BM_JqSumPerApp100kEvents(benchmark::State& state) {
  // Called only for its side effect of writing window-events.json, so this benchmark also works
  // when a filter leaves the summary benchmark out.
  window_events_body();
  const std::string file = (work_dir() / "window-events.json").string();
  for (auto _ : state) {
    // Durations are in seconds and are summed to milliseconds: 12,500 events of 2.5 s give
    // 31,250,000 ms for each app.
    if (!bench::run_program({"jq", "-c", "group_by(.data.app) | map({app: .[0].data.app, ms: ((map(.duration) | add) * 1000)})",
                             file}))
      return state.SkipWithError("jq failed");
  }
}
BENCHMARK(BM_JqSumPerApp100kEvents)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
