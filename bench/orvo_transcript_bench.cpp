// An orvo's long conversation against the sqlite3 CLI: a transcript of
// 100,000 blocks (10,000 turns of a question, tool calls and answers) stored
// block by block; the find of a word in 2,000 of its blocks (the first 1,000
// ids answered) and the latest ten-turn page turned into its JSON answer,
// beside the CLI running the same SELECT statements on the same file in the
// same run. Target: ours within 1.5 times the CLI.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "json/codec.h"
#include "json/writer.h"
#include "json/reader.h"
#include "orvo_transcript/orvo_transcript_store.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::session_store::SessionStore;

constexpr int kTurns = 10000;
constexpr int kBlocksPerTurn = 10;
const std::string kSession = "orvo-bench";
const std::string kWord = "flakyspec";

fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-orvo-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Turn t: the user's question, four tool calls with their output, four
// notes of progress and the answer; every fiftieth block names the word.
std::string transcript_json() {
  std::string out;
  orvex::json::Writer w(out);
  w.begin_array();
  int n = 0;
  for (int t = 0; t < kTurns; ++t) {
    for (int b = 0; b < kBlocksPerTurn; ++b, ++n) {
      std::string text = "Turn " + std::to_string(t) + " step " + std::to_string(b) +
                         ": looked over the build output and the changed files, déjà vu in src/app.ts";
      if (n % 50 == 7) text += " where the " + kWord + " test failed again";
      w.begin_object();
      w.key("id"), w.string("b" + std::to_string(n));
      if (b == 0) {
        w.key("role"), w.string("user");
      } else if (b % 2 == 1 && b < 9) {
        w.key("role"), w.string("tool");
        w.key("tool"), w.begin_object();
        w.key("title"), w.string("npm test -- --run src/app.test.ts");
        w.key("preview"), w.begin_object();
        w.key("output"), w.string("PASS src/app.test.ts (12 tests) in 1.2s");
        w.end_object();
        w.end_object();
      } else {
        w.key("role"), w.string("assistant");
      }
      w.key("text"), w.string(text);
      w.end_object();
    }
  }
  w.end_array();
  return out;
}

std::shared_ptr<SessionStore> filled_store() {
  static std::shared_ptr<SessionStore> store = []() -> std::shared_ptr<SessionStore> {
    auto opened = SessionStore::open_at(work_dir() / "orvex.db");
    if (!opened.ok()) return nullptr;
    auto s = std::move(opened).value();
    orvex::session_store::SessionUpsert r;
    r.id = kSession;
    r.cwd = "/home/me";
    r.harness = "claude";
    r.model = "sonnet";
    r.runtime_mode = "auto";
    r.title = "Ada";
    r.model_settings = orvex::json::Value(orvex::json::Object());
    r.blocks = orvex::json::parse(transcript_json()).value();
    orvex::orvo_transcript::OrvoUpsert upsert;
    upsert.session = std::move(r);
    upsert.blocks_changed = true;
    if (!orvex::orvo_transcript::orvo_transcript_store_upsert(*s, std::move(upsert)).ok()) return nullptr;
    return s;
  }();
  return store;
}

void BM_OrvoSessionFind100k(benchmark::State& state) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto found = orvex::orvo_transcript::orvo_transcript_store_find(*store, kSession, "FlakySpec");
    if (!found.ok() || found->size() != 1000) return state.SkipWithError("find failed");
    auto text = orvex::json::to_json(found.value());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_OrvoSessionFind100k)->Unit(benchmark::kMillisecond);

void BM_OrvoTenTurnPage100k(benchmark::State& state) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto page = orvex::orvo_transcript::orvo_transcript_store_page(*store, kSession, std::nullopt, std::nullopt, std::nullopt);
    if (!page.ok() || page->blocks.as_array().size() != 10 * kBlocksPerTurn) return state.SkipWithError("page failed");
    auto text = orvex::json::to_json(page.value());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_OrvoTenTurnPage100k)->Unit(benchmark::kMillisecond);

// The peer: the CLI running `sql` on the same file, its output thrown away.
void sqlite_cli_loop(benchmark::State& state, const std::string& sql) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    if (!orvex::bench::run_program({"sqlite3", store->path().string(), sql})) return state.SkipWithError("sqlite3 failed");
  }
}

void BM_SqliteCliOrvoFind100k(benchmark::State& state) {
  sqlite_cli_loop(state, "SELECT block_id FROM orvo_blocks WHERE session_id = '" + kSession + "' AND instr(search_text, '" +
                             kWord + "') > 0 ORDER BY seq LIMIT 1000;");
}
BENCHMARK(BM_SqliteCliOrvoFind100k)->Unit(benchmark::kMillisecond);

// The page's three statements with the latest page's bounds written in.
void BM_SqliteCliOrvoTenTurnPage100k(benchmark::State& state) {
  const std::string where = "session_id = '" + kSession + "'";
  const std::string bound = "9223372036854775807";
  sqlite_cli_loop(state, "SELECT seq FROM orvo_turns WHERE " + where + " AND seq < " + bound + " ORDER BY seq DESC LIMIT 11;" +
                             "SELECT block_json FROM orvo_blocks WHERE " + where +
                             " AND seq >= (SELECT min(seq) FROM (SELECT seq FROM orvo_turns WHERE " + where + " AND seq < " +
                             bound + " ORDER BY seq DESC LIMIT 10)) AND seq < " + bound + " ORDER BY seq;" +
                             "SELECT EXISTS(SELECT 1 FROM orvo_blocks WHERE " + where + " AND seq >= " + bound + ");");
}
BENCHMARK(BM_SqliteCliOrvoTenTurnPage100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
