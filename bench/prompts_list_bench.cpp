// The saved prompts list against a peer tool, in the same run on the same
// file: 10,000 prompts of 2 KB listed in store order and written as the
// JSON reply, beside `sqlite3 -json` running the same ordered select on the
// same orvex.db (target: within 1.5 times the CLI).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/sqlite.h"
#include "json/codec.h"
#include "prompts/prompts_store.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using namespace orvex;

// Sets how many rows are inserted and how many the list must return.
constexpr int kPrompts = 10'000;

// The folder is made on the first call and the same path comes back from then on, so the store,
// the `sqlite3` command and the cleanup in `main` all agree on it.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-prompts-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Opens and fills the store once, on the first call; both benchmarks share it. A failure is kept
// as null, so each of them skips instead of timing a store that is only partly filled.
std::shared_ptr<session_store::SessionStore> filled_store() {
  static std::shared_ptr<session_store::SessionStore> store = []() -> std::shared_ptr<session_store::SessionStore> {
    auto opened = session_store::SessionStore::open_at(work_dir() / "orvex.db");
    if (!opened.ok()) return nullptr;
    auto s = opened.value();
    std::string body(2000, 'p');
    auto filled = s->with_writer([&](sqlite::Connection& conn) -> Status {
      // All the rows go in under one transaction; a commit for each of the 10,000 would make the
      // setup far slower.
      return sqlite::in_transaction(conn, [&]() -> Status {
        for (int i = 0; i < kPrompts; ++i) {
          // The values give each sort key work to do: every fiftieth prompt is pinned (200 in all)
          // and `use_count` runs from 0 to 6, so many rows tie and fall through to the later keys.
          // Prompt 50 is pinned, with `use_count` 1, `last_used_at` 150 and `updated_at` 50.
          TRY_STATUS(conn.execute(
              "INSERT INTO saved_prompts (id, title, body, pinned, use_count, last_used_at, created_at, updated_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7)",
              "prompt-" + std::to_string(i), "Prompt " + std::to_string(i), body, i % 50 == 0,
              static_cast<std::int64_t>(i % 7), static_cast<std::int64_t>(i * 3), static_cast<std::int64_t>(i)));
        }
        return ok_status();
      });
    });
    return filled.ok() ? s : nullptr;
  }();
  return store;
}

void BM_PromptsList10k(benchmark::State& state) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto list = prompts::prompts_store_list(*store);
    // The count is checked on every iteration, so a short list cannot pass as a fast one.
    if (!list.ok() || list->size() != kPrompts) return state.SkipWithError("list failed");
    auto text = json::to_json(list.value());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_PromptsList10k)->Unit(benchmark::kMillisecond);

void BM_SqliteCliPromptsList10k(benchmark::State& state) {
  // Called for its effect: the file must exist and be filled even when a filter runs this
  // benchmark alone.
  if (!filled_store()) return state.SkipWithError("could not fill the store");
  // The final `id` settles any ties, so the order is fully determined.
  const std::string sql =
      "SELECT id, title, body, pinned, use_count, last_used_at, created_at, updated_at FROM saved_prompts "
      "ORDER BY pinned DESC, use_count DESC, COALESCE(last_used_at, 0) DESC, updated_at DESC, id;";
  // Each iteration starts a new `sqlite3`, so its time includes starting the process and opening
  // the database, while the benchmark above reuses an open store.
  for (auto _ : state)
    if (!bench::run_program({"sqlite3", "-json", (work_dir() / "orvex.db").string(), sql}))
      return state.SkipWithError("sqlite3 failed");
}
BENCHMARK(BM_SqliteCliPromptsList10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
