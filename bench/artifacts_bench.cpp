// The artifact delete against the sqlite3 CLI: an orvex.db of 10,000 saved
// conversations of 12 blocks each (1,000 carry cards of other artifacts, 10
// carry the deleted one's card, and so do 10 blocks of an orvo's
// transcript), restored from the same copy before every run; beside it the
// CLI running the delete's DELETE and UPDATE statements, as written for the
// store, in one transaction on a fresh copy of the same file in the same
// run. Target: ours within 1.5 times the CLI.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "artifacts/artifacts_store.h"
#include "common/sqlite.h"
#include "run_program.h"
#include "session_store/session_store.h"

namespace {

namespace fs = std::filesystem;
using orvex::session_store::SessionStore;

// The card rules in blocks_of use i % 10 and i % 1000, so this number also fixes how many
// conversations carry cards: 1,000 with another artifact's card, 10 of them with the deleted one's
// too.
constexpr int kSessions = 10'000;
const std::string kDeleted = "art-deleted";

fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-artifacts-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// The id goes into the JSON unescaped, so it must hold no quotes or backslashes.
std::string card(const std::string& id) {
  return "{\"id\":\"" + id + "\",\"kind\":\"html\",\"title\":\"Launch chart\",\"summary\":\"This week's launches\"}";
}

// Conversation i: a question with its answer six times over; the answer of
// the second turn carries cards for the chosen ones.
std::string blocks_of(int i) {
  std::string out = "[";
  for (int b = 0; b < 12; ++b) {
    if (b) out += ",";
    // Even blocks are the user's and odd ones the assistant's, and b / 2 numbers the turn from
    // zero: block 3 is the assistant's answer in "Turn 1".
    out += "{\"id\":\"b" + std::to_string(b) + "\",\"role\":\"" + (b % 2 ? "assistant" : "user") +
           "\",\"text\":\"Turn " + std::to_string(b / 2) + " of conversation " + std::to_string(i) +
           ": looked over the changed files and the build output in src/app.ts\"";
    if (b == 3 && i % 10 == 0) {
      out += ",\"artifactCards\":[" + card("art-other-" + std::to_string(i));
      // The deleted card always sits beside another one, so the delete has to rebuild the list and
      // cannot just drop it. Conversation 2000 gets art-other-2000 and art-deleted, 2010 gets only
      // its own card, and 2001 gets none.
      if (i % 1000 == 0) out += "," + card(kDeleted);
      out += "]";
    }
    out += "}";
  }
  return out + "]";
}

// The file every run starts from, made once.
const fs::path& template_db() {
  // An empty path means the filling failed. It is kept in the static like a good result, so both
  // benchmarks test for it before they start.
  static const fs::path file = []() -> fs::path {
    fs::path path = work_dir() / "template.db";
    {
      // Opening the store once gives the file its tables. The inner scope drops the store again
      // before the plain connection below starts writing.
      auto opened = SessionStore::open_at(path);
      if (!opened.ok()) return {};
    }
    auto conn = orvex::sqlite::Connection::open(path.string());
    if (!conn.ok() || !conn->exec("BEGIN").ok()) return {};
    for (int i = 0; i < kSessions; ++i) {
      if (!conn->execute("INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, "
                         "created_at, updated_at, has_user_message) VALUES (?1, '/home/me/app', 'claude', 'sonnet', "
                         "'{}', 'auto', ?2, ?3, 1, ?4, 1)",
                         "s" + std::to_string(i), "Conversation " + std::to_string(i), blocks_of(i),
                         static_cast<std::int64_t>(i))
               .ok())
        return {};
    }
    // The transcript belongs to s1, a conversation whose own blocks carry no cards, so its cards
    // are found only through orvo_blocks.
    if (!conn->exec("INSERT INTO orvo_transcripts VALUES ('s1')").ok()) return {};
    for (int seq = 1; seq <= 200; ++seq) {
      std::string block = "{\"id\":\"o" + std::to_string(seq) + "\",\"role\":\"assistant\",\"text\":\"step\"";
      // Of the sequence numbers 1 to 200, the multiples of 20 carry the card, which makes 10
      // blocks to rewrite.
      if (seq % 20 == 0) block += ",\"artifactCards\":[" + card(kDeleted) + "]";
      block += "}";
      if (!conn->execute("INSERT INTO orvo_blocks (session_id, seq, block_id, block_json, search_text, is_user, is_draft) "
                         "VALUES ('s1', ?1, ?2, ?3, 'step', 0, 0)",
                         static_cast<std::int64_t>(seq), "o" + std::to_string(seq), block)
               .ok())
        return {};
    }
    // The artifact itself is a row in notes. Its content_kind must be 'artifact', because the
    // CLI's DELETE tests that along with the id.
    if (!conn->execute("INSERT INTO notes (id, slug, title, body, created_at, updated_at, content_kind, artifact_kind) "
                       "VALUES (?1, 'launch-chart', 'Launch chart', '<p>x</p>', 1, 1, 'artifact', 'html')",
                       kDeleted)
             .ok() ||
        !conn->exec("COMMIT").ok())
      return {};
    return path;
  }();
  return file;
}

// Puts a fresh copy of the template at the given path. The -wal and -shm files of the run before
// go first, since SQLite could otherwise pair an old log with the new database. Nothing may hold
// the target open at this point. A missing side file is no error, and the result is that of the
// copy alone.
bool restore(const fs::path& to) {
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(to.string() + suffix, ec);
  return fs::copy_file(template_db(), to, fs::copy_options::overwrite_existing, ec);
}

void BM_ArtifactsDelete10kSessions(benchmark::State& state) {
  if (template_db().empty()) return state.SkipWithError("could not fill the store");
  const fs::path file = work_dir() / "orvex.db";
  for (auto _ : state) {
    // Copying and opening stay outside the measured time, so only the delete itself is counted.
    state.PauseTiming();
    std::shared_ptr<SessionStore> store;
    if (restore(file)) {
      auto opened = SessionStore::open_at(file);
      if (opened.ok()) store = std::move(opened).value();
    }
    // The pointer is still null when either the copy or the open failed.
    if (!store) return state.SkipWithError("could not open the copy");
    state.ResumeTiming();
    if (!orvex::artifacts::artifacts_store_delete(nullptr, *store, kDeleted).ok())
      return state.SkipWithError("the delete failed");
    state.PauseTiming();
    // The handle is dropped before the next iteration replaces the file under it, and while the
    // clock is stopped.
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ArtifactsDelete10kSessions)->Unit(benchmark::kMillisecond);

// The peer: the CLI on a fresh copy, the id written into the statements.
void BM_SqliteCliArtifactsDelete10kSessions(benchmark::State& state) {
  if (template_db().empty()) return state.SkipWithError("could not fill the store");
  const fs::path file = work_dir() / "peer.db";
  const std::string id = "'" + kDeleted + "'";
  // This subquery builds a card list without the deleted id. json() around each value keeps it an
  // object; without it json_group_array would store the cards as quoted strings. %LIST% stands for
  // the JSON to read, which differs between the two updates.
  const std::string kept = "(SELECT json_group_array(json(card.value)) FROM json_each(%LIST%, '$.artifactCards') AS card "
                           "WHERE json_extract(card.value, '$.id') != " + id + ")";
  // Replaces every %LIST%. The loop ends because neither replacement, block_json nor block.value,
  // contains the marker itself.
  auto with = [](std::string text, const std::string& list) {
    for (std::size_t at = text.find("%LIST%"); at != std::string::npos; at = text.find("%LIST%")) text.replace(at, 6, list);
    return text;
  };
  // In both updates instr is a cheap text test that spares most rows the JSON parsing, and EXISTS
  // then picks the rows that really hold the id: 1,000 conversations pass the first and 10 are
  // rewritten. In sessions the list is nested one level deeper, so the whole block array is
  // rebuilt in order; the CASE passes blocks without a card array through unchanged.
  const std::string sql =
      "BEGIN; DELETE FROM notes WHERE id = " + id + " AND content_kind = 'artifact'; "
      "UPDATE orvo_blocks SET block_json = json_set(block_json, '$.artifactCards', json(" + with(kept, "block_json") +
      ")) WHERE instr(block_json, '\"artifactCards\"') > 0 AND EXISTS (SELECT 1 FROM json_each(block_json, "
      "'$.artifactCards') AS card WHERE json_extract(card.value, '$.id') = " + id + "); "
      "UPDATE sessions SET blocks_json = (SELECT json_group_array(json(CASE WHEN json_type(block.value, "
      "'$.artifactCards') = 'array' THEN json_set(block.value, '$.artifactCards', json(" + with(kept, "block.value") +
      ")) ELSE block.value END)) FROM json_each(sessions.blocks_json) AS block) WHERE instr(blocks_json, "
      "'\"artifactCards\"') > 0 AND EXISTS (SELECT 1 FROM json_each(sessions.blocks_json) AS block, "
      "json_each(block.value, '$.artifactCards') AS card WHERE json_extract(card.value, '$.id') = " + id + "); COMMIT;";
  for (auto _ : state) {
    state.PauseTiming();
    if (!restore(file)) return state.SkipWithError("could not copy the file");
    state.ResumeTiming();
    // Process start, opening the file and the commit all count towards the CLI's time here.
    if (!orvex::bench::run_program({"sqlite3", file.string(), sql})) return state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_SqliteCliArtifactsDelete10kSessions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
