// Saving an orchestration run of about 8 MB (the largest the history takes)
// beside the sqlite3 CLI upserting the same text into the same table: the
// save parses, re-serialises and refreshes the lead's summary in one
// transaction; the target is at most 1.5 times the CLI's time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "control/run_history.h"
#include "json/writer.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::bench::run_program;
using orvex::session_store::SessionStore;

// Builds one run document as JSON and times storing it through orchestration_run_save and through
// the sqlite3 CLI. Both sides write the same bytes for the same lead over and over, into separate
// databases under work_dir(), which makes its folder on the first call and then returns the same
// path. Opening the store, writing the document to disk and creating the CLI's table happen
// outside the timed loops.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-run-history-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// A run of 40 tasks whose results and request log fill it to just under the cap.
const std::string& run_document() {
  static const std::string text = [] {
    std::string out;
    orvex::json::Writer w(out);
    w.begin_object();
    w.key("version"), w.uint(2);
    w.key("leadId"), w.string("lead");
    w.key("status"), w.string("active");
    w.key("tasks"), w.begin_array();
    // The phrase has 57 characters, so 351 copies give 20,007, or 20,709 once its two quotes are
    // escaped.
    std::string result;
    while (result.size() < 20'000) result += "Changed src/parser.cpp: the \"reader\" keeps line numbers; ";
    for (int i = 0; i < 40; ++i) {
      w.begin_object();
      w.key("id"), w.string("task-" + std::to_string(i));
      w.key("title"), w.string("Task " + std::to_string(i));
      w.key("sessionId"), w.string("worker-" + std::to_string(i));
      w.key("status"), w.string("completed");
      w.key("result"), w.string(result);
      w.end_object();
    }
    w.end_array();
    w.key("requests"), w.begin_object();
    // The writer appends to out, so its size shows how full the document is. An entry is about
    // 20.8 kB, less than the 30,000 bytes kept free, so the last one begun still ends below the
    // cap.
    for (int i = 0; out.size() < orvex::control::k_max_run_state_bytes - 30'000; ++i) {
      w.key("req-" + std::to_string(i)), w.begin_object();
      // JSON inside a JSON string, so its quotes are escaped too. The remainder keeps to tasks
      // that exist: req-45 names task-5.
      w.key("signature"), w.string("{\"action\":\"get\",\"taskId\":\"task-" + std::to_string(i % 40) + "\"}");
      w.key("result"), w.string(result);
      w.end_object();
    }
    w.end_object();
    w.end_object();
    return out;
  }();
  return text;
}

void BM_ControlSave8MB(benchmark::State& state) {
  auto opened = SessionStore::open_at(work_dir() / "store" / "orvex.db");
  if (!opened.ok()) return state.SkipWithError(opened.error().c_str());
  auto store = std::move(opened).value();
  const auto& text = run_document();
  for (auto _ : state) {
    auto saved = orvex::control::orchestration_run_save(*store, "lead", text);
    if (!saved.ok()) return state.SkipWithError(saved.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ControlSave8MB)->Unit(benchmark::kMillisecond);

void BM_SqliteCliUpsert8MB(benchmark::State& state) {
  if (!run_program({"sh", "-c", "command -v sqlite3"})) return state.SkipWithError("sqlite3 missing");
  fs::create_directories(work_dir() / "cli");
  auto db = (work_dir() / "cli" / "runs.db").string();
  auto doc = work_dir() / "cli" / "run.json";
  std::ofstream(doc, std::ios::binary) << run_document();
  run_program({"sqlite3", db, "CREATE TABLE IF NOT EXISTS orchestration_runs (lead_id TEXT PRIMARY KEY, state TEXT NOT NULL)"});
  // readfile gives a blob, hence the cast to text. The first run inserts the row and later ones
  // replace its state.
  const std::string sql =
      "INSERT INTO orchestration_runs(lead_id, state) VALUES ('lead', CAST(readfile('" + doc.string() +
      "') AS TEXT)) ON CONFLICT(lead_id) DO UPDATE SET state = excluded.state";
  for (auto _ : state) {
    if (!run_program({"sqlite3", db, sql})) return state.SkipWithError("the CLI run failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run_document().size()));
}
// The work is done in child processes, whose CPU time is not counted as this one's, so wall time
// is the measure.
BENCHMARK(BM_SqliteCliUpsert8MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
