// A catch-up of 100 hourly occurrences claimed one after another through the
// due claim, beside the sqlite3 CLI running the same statements of each claim
// (begin, the definition read, the compare-and-set, the read again, the run
// insert, the definition save, the history query, commit) once per claim.
// Target: ours at most 1.5 times the CLI's time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "automations/automation_claims.h"
#include "automations/automations_store.h"
#include "json/codec.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::bench::run_program;
using orvex::session_store::SessionStore;

constexpr int kOccurrences = 100;
constexpr int64_t kHour = 3'600'000;
constexpr int64_t kStart = 1'700'000'000'000;
// One hour after the last occurrence, which is at kStart + 99 hours, so all 100 are already due
// when the claims begin.
constexpr int64_t kNow = kStart + kOccurrences * kHour;

fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-automation-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// The name becomes part of a shell command, so pass only a plain program name. The answer is
// whether the shell found it.
bool have(const char* tool) { return run_program({"sh", "-c", std::string("command -v ") + tool}); }

// Opened and given its single automation on the first call, then shared by both benchmarks. There
// is no benchmark state here to report an error to, so a failure aborts.
std::shared_ptr<SessionStore>& store() {
  static std::shared_ptr<SessionStore> opened = [] {
    auto s = SessionStore::open_at(work_dir() / "orvex.db");
    if (!s.ok()) std::abort();
    orvex::records::AutomationUpsert a;
    a.id = "hourly";
    a.name = "Hourly";
    a.prompt = "Look at the build and report what broke.";
    a.harness = "claude";
    a.model = "sonnet";
    a.cwd = "/bench";
    a.workspace_mode = "current";
    a.runtime_mode = "auto";
    a.schedule_kind = "hourly";
    a.time = "09:00";
    a.day_of_week = 1;
    // 43,200 minutes are 30 days. The oldest occurrence is 100 hours, or 6,000 minutes, late at
    // kNow, so it lies well within the grace period.
    a.missed_run_grace_minutes = 43'200;
    a.next_run_at = kStart + 1;
    if (!orvex::automations::automations_store_upsert(nullptr, **s, a, kStart).ok()) std::abort();
    return std::move(s).value();
  }();
  return opened;
}

// Puts the schedule back to the first occurrence and empties the history. A full catch-up leaves
// next_run_at at kNow, so without this the next iteration would find nothing to claim. The writer
// is given back on return, before the claims start.
void reset_schedule() {
  auto writer = store()->lock_writer();
  if (!writer.ok() || !(*writer)->exec("DELETE FROM automation_runs").ok() ||
      !(*writer)->execute("UPDATE automations SET next_run_at = ?1", kStart).ok()) {
    std::abort();
  }
}

void BM_ClaimDueCatchUp100(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    reset_schedule();
    state.ResumeTiming();
    for (int i = 0; i < kOccurrences; ++i) {
      // Each claim must name the next_run_at that the one before it stored: claim 0 moves kStart
      // to kStart + 1 hour, and claim 1 expects exactly that. One lost claim would therefore make
      // the later ones fail as well.
      const int64_t expected = kStart + i * kHour;
      auto claimed =
          orvex::automations::automations_store_claim_due(nullptr, *store(), "hourly", expected, expected + kHour, kNow);
      if (!claimed.ok() || !claimed.value()) state.SkipWithError("a claim was lost");
    }
  }
}
BENCHMARK(BM_ClaimDueCatchUp100)->Unit(benchmark::kMillisecond);

void BM_SqliteCliClaimCatchUp100(benchmark::State& state) {
  if (!have("sqlite3")) return state.SkipWithError("sqlite3 missing");
  const std::string db = store()->path().string();
  // Read once, outside the measured loop, and saved again by every CLI claim. The writer lock is a
  // temporary that ends with this statement, so it is not held while sqlite3 writes to the same
  // file.
  auto definition = orvex::json::to_json(
      orvex::automations::automation_definition_require(**store()->lock_writer(), "hourly").value());
  const std::string text = definition.ok() ? definition.value() : "{}";
  for (auto _ : state) {
    state.PauseTiming();
    reset_schedule();
    state.ResumeTiming();
    for (int i = 0; i < kOccurrences; ++i) {
      const std::string expected = std::to_string(kStart + i * kHour);
      const std::string next = std::to_string(kStart + (i + 1) * kHour);
      // The ids are unique only within one catch-up; reset_schedule deletes the runs before they
      // are used again.
      const std::string run = "run-" + std::to_string(i);
      // The UPDATE changes the row only while next_run_at still has the expected value, which is
      // the compare-and-set. The history query grows with each claim: the first reads 1 run and
      // the last 100, so a catch-up reads 5,050 in all.
      const std::string sql =
          "PRAGMA foreign_keys = ON; BEGIN;"
          "SELECT definition_json FROM automations WHERE id = 'hourly';"
          "UPDATE automations SET next_run_at = " + next + " WHERE id = 'hourly' AND enabled = 1 AND next_run_at = " +
          expected + " AND next_run_at <= " + std::to_string(kNow) + ";"
          "SELECT definition_json FROM automations WHERE id = 'hourly';"
          "INSERT INTO automation_runs (id, automation_id, created_at, run_json) VALUES ('" + run + "', 'hourly', " +
          std::to_string(kNow) + ", '{\"id\":\"" + run + "\",\"automationId\":\"hourly\",\"trigger\":\"scheduled\","
          "\"scheduledFor\":" + expected + ",\"createdAt\":" + std::to_string(kNow) + ",\"status\":\"pending\"}') "
          "ON CONFLICT(id) DO UPDATE SET run_json = excluded.run_json;"
          "INSERT INTO automations (id, definition_json, enabled, next_run_at, updated_at) VALUES ('hourly', '" + text +
          "', 1, " + next + ", " + std::to_string(kStart) + ") ON CONFLICT(id) DO UPDATE SET definition_json = "
          "excluded.definition_json, enabled = excluded.enabled, next_run_at = excluded.next_run_at, updated_at = "
          "excluded.updated_at;"
          "SELECT id, run_json FROM automation_runs WHERE automation_id = 'hourly' ORDER BY created_at DESC, id DESC;"
          "COMMIT;";
      // Every claim starts its own sqlite3 process, so 100 starts are part of each measured
      // iteration.
      if (!run_program({"sqlite3", db, sql})) state.SkipWithError("the CLI run failed");
    }
  }
}
BENCHMARK(BM_SqliteCliClaimCatchUp100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
