// The task and note lists against the sqlite3 CLI: 10,000 tasks with 2 KB
// bodies, tags and subtasks (and 10,000 notes alike) listed to JSON by the
// store, beside `sqlite3 -json` running the same select on the same file in
// the same run. Target: the store within 1.5 times the CLI.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "json/codec.h"
#include "notes/notes_store.h"
#include "run_program.h"
#include "session_store/session_store.h"
#include "tasks/tasks_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::session_store::SessionStore;

constexpr int kRows = 10000;

fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-tasks-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Whole lines are added until the body reaches 2,048 bytes, so it ends a little above that. The
// accented letters put multi-byte UTF-8 into the JSON writer's work.
std::string body_of(int i) {
  std::string body = "# Item " + std::to_string(i) + "\n";
  while (body.size() < 2048) body += "A line of the body with **markdown**, `code` and déjà vu.\n";
  return body;
}

// One store filled with the tasks and notes, made once per run.
std::shared_ptr<SessionStore> filled_store() {
  // The result is kept even when it is null, so a failed fill is not tried again and each
  // benchmark that asks for the store skips itself.
  static std::shared_ptr<SessionStore> store = []() -> std::shared_ptr<SessionStore> {
    auto opened = SessionStore::open_at(work_dir() / "orvex.db");
    if (!opened.ok()) return nullptr;
    auto s = std::move(opened).value();
    auto conn = s->lock_writer();
    // One transaction spans all 20,000 inserts; without it each insert would be committed on its
    // own and the fill would take far longer.
    if (!conn.ok() || !(*conn)->exec("BEGIN").ok()) return nullptr;
    for (int i = 0; i < kRows; ++i) {
      const std::string id = "item-" + std::to_string(i);
      const std::string subtasks = R"([{"id":"a","title":"First step","status":"todo"},)"
                                   R"({"id":"b","title":"Second step","status":"completed"}])";
      // The row number serves as both created_at and updated_at, so no two tasks tie and a list by
      // newest update starts with item-9999. The notes below follow the same scheme and use their
      // id as the slug too.
      if (!(*conn)
               ->execute("INSERT INTO tasks (id, title, body, status, tags_json, project_cwd, created_at, updated_at, "
                         "focus_days_json, subtasks_json) VALUES (?1, ?2, ?3, 'in_progress', "
                         "'[\"work\",\"idea\",\"later\"]', '/home/me/project', ?4, ?4, '[\"2025-03-01\"]', ?5)",
                         id, "Task " + std::to_string(i), body_of(i), static_cast<int64_t>(i), subtasks)
               .ok() ||
          !(*conn)
               ->execute("INSERT INTO notes (id, slug, title, body, tags_json, created_at, updated_at) "
                         "VALUES (?1, ?1, ?2, ?3, '[\"work\",\"idea\"]', ?4, ?4)",
                         id, "Note " + std::to_string(i), body_of(i), static_cast<int64_t>(i))
               .ok()) {
        return nullptr;
      }
    }
    // The sqlite3 CLI reads the file through its own connection and sees only committed rows, so
    // this must succeed before the store is handed out.
    if (!(*conn)->exec("COMMIT").ok()) return nullptr;
    return s;
  }();
  return store;
}

void BM_TasksListJson10k(benchmark::State& state) {
  // Fetched before the loop, so filling the store is not part of the measured time.
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto listed = orvex::tasks::tasks_store_list(*store);
    // A short list would look fast, so anything but 10,000 rows stops the benchmark.
    if (!listed.ok() || listed->size() != kRows) return state.SkipWithError("list failed");
    auto text = orvex::json::to_json(listed.value());
    // Keeps the compiler from dropping the JSON text, which nothing else reads.
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TasksListJson10k)->Unit(benchmark::kMillisecond);

// The peer: the CLI running `sql` on the same file, its JSON thrown away.
void sqlite_cli_loop(benchmark::State& state, const std::string& sql) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    // Each iteration starts a new process, so the CLI's time includes its start and opening the
    // database, which the store's loops do not pay.
    if (!orvex::bench::run_program({"sqlite3", "-json", store->path().string(), sql})) {
      return state.SkipWithError("sqlite3 failed");
    }
  }
}

// The column list is the constant from the tasks code, so a column added there reaches this query
// as well. The id in the ordering only settles ties, and the filled rows have none.
void BM_SqliteCliTasksJson10k(benchmark::State& state) {
  sqlite_cli_loop(state, std::string("SELECT ") + orvex::tasks::kTaskColumns +
                             " FROM tasks ORDER BY updated_at DESC, id ASC");
}
BENCHMARK(BM_SqliteCliTasksJson10k)->Unit(benchmark::kMillisecond);

void BM_NotesListJson10k(benchmark::State& state) {
  auto store = filled_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto listed = store->read_notes_list();
    // The same row count check as for the tasks, since both tables get kRows rows.
    if (!listed.ok() || listed->size() != kRows) return state.SkipWithError("list failed");
    auto text = orvex::json::to_json(listed.value());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NotesListJson10k)->Unit(benchmark::kMillisecond);

// The inserts leave content_kind to its column default, so the filter keeps the notes only while
// that default is 'note'. The loop checks the exit code and not the row count, so a changed
// default would not show up as a failure.
void BM_SqliteCliNotesJson10k(benchmark::State& state) {
  sqlite_cli_loop(state,
                  "SELECT id, slug, title, body, source_session_id, source_cwd, tags_json, created_at, updated_at, "
                  "slug_pending FROM notes WHERE content_kind = 'note' ORDER BY updated_at DESC, id ASC");
}
BENCHMARK(BM_SqliteCliNotesJson10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
