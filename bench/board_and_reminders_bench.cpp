// The session board listing and the reminder thread's marking against the
// sqlite3 CLI, in the same run on the same data:
// - session_board_list: 5,000 cards listed by the store (read, decode,
//   normalise, prune check, sort) beside `sqlite3 -json` of the select piped
//   through `jq` decoding every payload;
// - reminder_tick: 1,000 reminders of which 100 are due, marked fired in one
//   transaction, beside the CLI running the same select and the 100 updates
//   in one transaction on a copy of the file.
// Target for both: the store within 1.5 times its peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "json/codec.h"
#include "reminders/reminder_service.h"
#include "reminders/reminders_store.h"
#include "run_program.h"
#include "session_board/session_board_store.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::session_store::SessionStore;

// Fills two temporary databases through the store's own connection and times the store against
// command-line tools working on the same rows. Each database is built on first use and shared by
// the two benchmarks of its pair, outside the timed loops. Listing leaves the data as it was, but
// marking changes it, so the reminder benchmarks restore their starting state between passes with
// the clock stopped.
constexpr int kCards = 5000;
constexpr int kReminders = 1000;
constexpr int kDue = 100;

fs::path work_dir() {
  static const fs::path dir = [] {
    // mkdtemp writes the generated name into this array, so it has to be a writable local copy and
    // not a string literal.
    char pattern[] = "/tmp/orvex-board-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Returns null when opening, an insert or the final commit fails; the benchmarks turn that into a
// skip message instead of timing a half-filled table.
std::shared_ptr<SessionStore> open_filled(const fs::path& db, bool cards) {
  auto opened = SessionStore::open_at(db);
  if (!opened.ok()) return nullptr;
  auto store = std::move(opened).value();
  auto conn = store->lock_writer();
  // One transaction spans the inserts, since committing 5,000 rows one by one would make the
  // filling far slower.
  if (!conn.ok() || !(*conn)->exec("BEGIN").ok()) return nullptr;
  const int64_t now = orvex::session_store::now_ms();
  for (int i = 0; i < (cards ? kCards : kReminders); ++i) {
    const std::string id = "session-" + std::to_string(i);
    orvex::records::SessionBoardCard card{id, "run-" + std::to_string(i), "Conversation " + std::to_string(i),
                                          "/home/me/project", "claude", "claude:sonnet-4.6",
                                          orvex::records::SessionBoardStatus::in_progress,
                                          "Working on the parser\nand its tests", "main", 1, now, std::nullopt};
    // The session row goes in before the reminder that names it. Reminders 0 to 99 get due_at 1000
    // to 1099, below the 1000000 used as the tick's time, while number 100 gets 4102444800100, far
    // above it, so just kDue of them are due.
    bool ok = cards ? (*conn)->execute("INSERT INTO session_board_cards VALUES (?1, ?2)", id,
                                       orvex::json::to_json(card).value()).ok()
                    : (*conn)->execute("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, created_at, "
                                       "updated_at, has_user_message) "
                                       "VALUES (?1, '/home/me/project', 'claude', 'sonnet', 'auto', ?2, 1, 1, 1)",
                                       id, card.title).ok() &&
                          (*conn)->execute("INSERT INTO session_reminders (session_id, due_at) VALUES (?1, ?2)", id,
                                           static_cast<int64_t>(i < kDue ? 1000 + i : 4102444800000 + i)).ok();
    if (!ok) return nullptr;
  }
  // The CLI peer reads a copy of the main file: leave nothing in the WAL.
  if (!(*conn)->exec("COMMIT").ok() || !(*conn)->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok()) return nullptr;
  return store;
}

std::shared_ptr<SessionStore> board_store() {
  // The static keeps a null too, so a failed fill is not tried again and both board benchmarks are
  // skipped.
  static auto store = open_filled(work_dir() / "board.db", true);
  return store;
}
std::shared_ptr<SessionStore> reminder_store() {
  static auto store = open_filled(work_dir() / "reminders.db", false);
  return store;
}

void BM_SessionBoardList5k(benchmark::State& state) {
  auto store = board_store();
  if (!store) return state.SkipWithError("could not fill the store");
  for (auto _ : state) {
    auto listed = orvex::session_board::session_board_store_list(*store);
    // A short list would mean less work and a flattering time, so each pass must return the full
    // 5,000.
    if (!listed.ok() || listed->size() != kCards) return state.SkipWithError("list failed");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_SessionBoardList5k)->Unit(benchmark::kMillisecond);

void BM_SqliteCliJqBoard5k(benchmark::State& state) {
  auto store = board_store();
  if (!store) return state.SkipWithError("could not fill the store");
  const std::string pipeline = "sqlite3 -json '" + store->path().string() +
                               "' 'SELECT session_id, payload_json FROM session_board_cards ORDER BY session_id ASC' "
                               "| jq -c '[.[] | .payload_json | fromjson]'";
  for (auto _ : state)
    if (!orvex::bench::run_program({"sh", "-c", pipeline})) return state.SkipWithError("sqlite3 or jq failed");
}
BENCHMARK(BM_SqliteCliJqBoard5k)->Unit(benchmark::kMillisecond);

// Gives each of the 1,000 session ids a rule, not just the 100 that are due.
orvex::records::DeliveryPreferences every_rule() {
  orvex::records::DeliveryPreferences p;
  p.notifications_enabled = true;
  for (int i = 0; i < kReminders; ++i) p.project_rules["session-" + std::to_string(i)] = {true, 0};
  return p;
}

void BM_ReminderTickMark100of1k(benchmark::State& state) {
  auto store = reminder_store();
  if (!store) return state.SkipWithError("could not fill the store");
  const auto preferences = every_rule();
  for (auto _ : state) {
    auto marked = store->with_writer([&](orvex::sqlite::Connection& conn) {
      return orvex::reminders::reminders_mark_due_fired(conn, 1000000, preferences);
    });
    if (!marked.ok() || marked->size() != kDue) return state.SkipWithError("marking failed");
    // The next pass must find 100 unfired reminders again, so fired_at is cleared here, outside
    // the measured time.
    state.PauseTiming();
    (void)store->with_writer([](orvex::sqlite::Connection& conn) { return conn.exec("UPDATE session_reminders SET fired_at = NULL"); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReminderTickMark100of1k)->Unit(benchmark::kMillisecond);

void BM_SqliteCliReminderTick100of1k(benchmark::State& state) {
  auto store = reminder_store();
  if (!store) return state.SkipWithError("could not fill the store");
  // The select has no due filter and returns all 1,000 joined rows; the updates then name
  // session-0 to session-99, the ids that open_filled made due.
  std::string sql =
      "BEGIN; SELECT r.session_id, r.due_at, r.fired_at, s.title, s.harness, s.cwd FROM session_reminders r "
      "JOIN sessions s ON s.id = r.session_id ORDER BY r.due_at, r.session_id;";
  for (int i = 0; i < kDue; ++i)
    sql += "UPDATE session_reminders SET fired_at = 1000000 WHERE session_id = 'session-" + std::to_string(i) + "';";
  sql += "COMMIT;";
  const fs::path copy = work_dir() / "reminders-copy.db";
  for (auto _ : state) {
    state.PauseTiming();
    // Overwriting the copy undoes the previous pass's updates and leaves the store's own file
    // untouched.
    fs::copy_file(store->path(), copy, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    if (!orvex::bench::run_program({"sqlite3", copy.string(), sql})) return state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_SqliteCliReminderTick100of1k)->Unit(benchmark::kMillisecond);

}  // namespace

// work_dir() is evaluated before the runner starts, so the directory is created here and the
// benchmarks get the same path afterwards.
int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
