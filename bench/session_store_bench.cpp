// The session store against the tools a user would reach for: a 5 MB
// transcript saved and loaded beside the sqlite3 CLI writing and reading the
// same blob plus `jq -c .` over it; the search over 400 candidate sessions of
// 2 MiB beside `rg -F -i -c` over the same blocks as files; the project list
// of 10,000 rows beside the CLI running the same statement.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::session_store::SessionStore;
using orvex::session_store::SessionUpsert;

// Times saving, loading, searching and listing sessions in a SessionStore, with sqlite3, jq and rg
// run as child processes for comparison. The stores live in separate folders under work_dir(),
// which is made on the first call. transcript() makes JSON text and upsert_of() parses it into a
// record; search_store() and list_store() fill their store on first use and keep it, so a
// benchmark and its peer share the data in whichever order they run. main() removes the folder
// after the last benchmark.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-store-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

using orvex::bench::run_program;

// command -v is built into the shell, hence the sh. The tool name goes into the command unquoted,
// so it has to be a plain word.
bool have(const char* tool) { return run_program({"sh", "-c", std::string("command -v ") + tool}); }

// A transcript of about `bytes` bytes.
std::string transcript(size_t bytes, const std::string& marker) {
  std::string out;
  orvex::json::Writer w(out);
  w.begin_array();
  int n = 0;
  // The size is tested between blocks, so the text runs over by up to one block of about 4 kB.
  while (out.size() < bytes) {
    w.begin_object();
    w.key("id"), w.string("b" + std::to_string(n++));
    w.key("role"), w.string(n % 2 ? "user" : "assistant");
    std::string text;
    while (text.size() < 4000) text += "words of a long agent transcript with \"quotes\" and déjà vu; ";
    // n is already one ahead, so this is block b39, the 40th. A text with fewer blocks would not
    // hold the marker; those of 2 MiB have about 500.
    if (n == 40) text += marker;
    w.key("text"), w.string(text);
    w.end_object();
  }
  w.end_array();
  return out;
}

// The name gives the store a folder of its own, so benchmarks do not see each other's rows. A null
// pointer means that opening failed.
std::shared_ptr<SessionStore> open_store(const std::string& name) {
  auto store = SessionStore::open_at(work_dir() / name / "orvex.db");
  if (!store.ok()) return nullptr;
  return std::move(store).value();
}

SessionUpsert upsert_of(const std::string& id, const std::string& cwd, const std::string& blocks) {
  SessionUpsert r;
  r.id = id;
  r.cwd = cwd;
  r.harness = "claude";
  r.model = "sonnet";
  r.model_settings = orvex::json::Value(orvex::json::Object());
  r.runtime_mode = "default";
  r.title = "Session " + id;
  r.blocks = orvex::json::parse(blocks).value();
  return r;
}

const std::string& five_mb() {
  static const std::string text = transcript(5u * 1024 * 1024, "");
  return text;
}

void BM_SessionUpsert5MB(benchmark::State& state) {
  auto store = open_store("upsert");
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Parsing the 5 MB belongs to the setup and is not timed. The ids go s0, s1, s2, s3, s0: the
    // first four saves bring new ids, later ones meet a session saved before.
    auto record = upsert_of("s" + std::to_string(i++ % 4), "/bench/app", five_mb());
    state.ResumeTiming();
    auto saved = store->upsert(std::move(record));
    if (!saved.ok()) state.SkipWithError(saved.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * five_mb().size()));
}
BENCHMARK(BM_SessionUpsert5MB)->Unit(benchmark::kMillisecond);

void BM_SessionGet5MB(benchmark::State& state) {
  auto store = open_store("get");
  (void)store->upsert(upsert_of("s1", "/bench/app", five_mb()));
  for (auto _ : state) {
    auto got = store->get("s1");
    if (!got.ok()) state.SkipWithError(got.error().c_str());
    auto text = orvex::json::to_json(**got);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * five_mb().size()));
}
BENCHMARK(BM_SessionGet5MB)->Unit(benchmark::kMillisecond);

// The peer: jq checks the blob and the CLI writes it, then reads it back.
void BM_SqliteCliAndJq5MB(benchmark::State& state) {
  if (!have("jq") || !have("sqlite3")) return state.SkipWithError("jq or sqlite3 missing");
  fs::path blob = work_dir() / "blob.json";
  { std::ofstream(blob) << five_mb(); }
  fs::path db = work_dir() / "cli.db";
  run_program({"sqlite3", db.string(), "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, data TEXT)"});
  for (auto _ : state) {
    // An iteration starts up to three processes, and && stops at the first that fails. The fixed
    // id 1 makes the insert replace its row, so the table stays at one row.
    bool ok = run_program({"jq", "-c", ".", blob.string()}) &&
              run_program({"sqlite3", db.string(), "INSERT OR REPLACE INTO t VALUES (1, readfile('" + blob.string() + "'))"}) &&
              run_program({"sqlite3", db.string(), "SELECT data FROM t WHERE id = 1"});
    if (!ok) state.SkipWithError("the CLI run failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * five_mb().size()));
}
BENCHMARK(BM_SqliteCliAndJq5MB)->Unit(benchmark::kMillisecond);

// 400 candidate sessions of 2 MiB, each matching the query's prefilter.
std::shared_ptr<SessionStore>& search_store() {
  // The same blocks go into the database and into one file per session, about 400 * 2 MiB = 800
  // MiB on either side, so both searches work on equal text.
  static std::shared_ptr<SessionStore> store = [] {
    auto s = open_store("search");
    std::string blocks = transcript(2u * 1024 * 1024, " needle-zeta ");
    fs::create_directories(work_dir() / "rg");
    for (int i = 0; i < 400; ++i) {
      (void)s->upsert(upsert_of("c" + std::to_string(i), "/bench/app", blocks));
      std::ofstream(work_dir() / "rg" / ("c" + std::to_string(i) + ".json")) << blocks;
    }
    return s;
  }();
  return store;
}

void BM_SessionSearch400x2MiB(benchmark::State& state) {
  auto& store = search_store();
  orvex::session_store::SessionSearchOptions options;
  // The case differs from the stored needle-zeta, so a hit needs a search that ignores case, as -i
  // makes rg do.
  options.query = "Needle-Zeta";
  for (auto _ : state) {
    auto result = store->search(options);
    if (!result.ok()) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SessionSearch400x2MiB)->Unit(benchmark::kMillisecond);

void BM_RipgrepSearch400x2MiB(benchmark::State& state) {
  if (!have("rg")) return state.SkipWithError("rg missing (Debian ripgrep)");
  // Called for the files it writes: when a filter leaves out the store's own search, they would
  // not exist yet.
  search_store();
  for (auto _ : state) {
    // rg exits with 1 when nothing matches, so a search without hits is reported as a failure too.
    if (!run_program({"rg", "-F", "-i", "-c", "Needle-Zeta", (work_dir() / "rg").string()})) state.SkipWithError("rg failed");
  }
}
BENCHMARK(BM_RipgrepSearch400x2MiB)->Unit(benchmark::kMillisecond);

std::shared_ptr<SessionStore>& list_store() {
  static std::shared_ptr<SessionStore> store = [] {
    auto s = open_store("list");
    std::string blocks = R"([{"id":"b1","role":"user","text":"hello"}])";
    for (int i = 0; i < 10000; ++i) (void)s->upsert(upsert_of("l" + std::to_string(i), "/bench/list", blocks));
    return s;
  }();
  return store;
}

void BM_SessionListByProject10k(benchmark::State& state) {
  auto& store = list_store();
  for (auto _ : state) {
    auto listed = store->list_by_project("/bench/list");
    // A shorter list would mean less work in the same measurement, so the row count is checked
    // along with the status.
    if (!listed.ok() || listed->size() != 10000) state.SkipWithError("list failed");
    auto text = orvex::json::to_json(*listed);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SessionListByProject10k)->Unit(benchmark::kMillisecond);

void BM_SqliteCliListByProject10k(benchmark::State& state) {
  if (!have("sqlite3")) return state.SkipWithError("sqlite3 missing");
  // Fills the database that the CLI opens through store->path(), so both sides list the same
  // 10,000 sessions.
  auto& store = list_store();
  const std::string sql =
      "SELECT id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, branch, "
      "archived, pinned, linked_work_item_json, (SELECT summary FROM orchestration_sidebar WHERE lead_id = "
      "sessions.id), worktree_cwd, worktree_removed, is_draft, automation_id, sidebar_hidden, provider_account_id "
      "FROM sessions WHERE cwd = '/bench/list' AND has_user_message = 1 AND is_sidechat = 0 AND id NOT IN "
      "(SELECT id FROM sessions WHERE inbox_ask IS NOT NULL) AND id NOT IN (SELECT session_id FROM "
      "orchestration_workers) ORDER BY updated_at DESC, id ASC";
  for (auto _ : state) {
    // -json makes the CLI build JSON text, as to_json does on the store's side; run_program sends
    // it to /dev/null.
    if (!run_program({"sqlite3", "-json", store->path().string(), sql})) state.SkipWithError("the CLI run failed");
  }
}
BENCHMARK(BM_SqliteCliListByProject10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
