// Listing a provider account's native conversations against `grep -rc
// '"type"'` and `jq -c .` on the same tree, and one history window of a
// large transcript against `tail -c`; the scan of other tools' sessions on
// the same tree against `grep -rc '"type"'`, and a 500 MB rollout carried to
// another account against `cp` and `sync`. The account is generated: 2,000 Claude
// transcripts and 2,000 Codex rollouts shaped like the tools' own (a few
// above 200,000 lines), about 1 GB, and a state database of 2,000 threads.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "peer_timing.h"
#include "provider_sessions/conversation_catalogue.h"
#include "provider_sessions/native_history.h"
#include "provider_sessions/native_listing.h"
#include "provider_sessions/session_transfer.h"
#include "session_import/session_import.h"
#include "session_store/session_store.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;
using orvex::bench::seconds_of;
using orvex::records::Provider;

namespace {

// For each provider, so the account holds twice as many transcripts; the state database gets one
// row for each Codex rollout.
constexpr int kFiles = 2000;

// Adds whole words until the size is reached, so the result can run over by part of a word. The
// text goes into JSON strings unescaped, which is why the quotes in the pool already carry their
// backslashes; a new entry must be valid inside a JSON string too.
std::string words(std::mt19937& rng, std::size_t bytes) {
  static const char* pool[] = {"the", "agent", "reads", "files", "and", "writes", "tests", "for", "the", "login",
                               "page", "fix", "build", "déjà", "vu", "path/to/file.ts", "\\\"quoted\\\""};
  std::string out;
  while (out.size() < bytes) {
    out += pool[rng() % 17];
    out += ' ';
  }
  return out;
}

// A well-formed time from a counter: 61 gives "2025-02-06T13:01:07.061Z". Days stop at 28, so each
// month is valid. The times do not rise with `i`: 11 falls in December and 12 is back in January.
std::string stamp(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2025-%02d-%02dT%02d:%02d:%02d.%03dZ", 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, i % 1000);
  return buf;
}

// Writes `lines` messages between an opening queue record and a closing title record, so the file
// has `lines` + 2 rows. The title is in the last row, and the opening row has no `cwd`.
void write_claude(const fs::path& file, const std::string& id, int lines, std::size_t text_bytes, std::mt19937& rng) {
  std::ofstream out(file, std::ios::binary);
  out << R"({"type":"queue-operation","operation":"enqueue","timestamp":")" << stamp(0) << R"(","sessionId":")" << id << "\"}\n";
  for (int i = 0; i < lines; ++i) {
    // User and assistant rows alternate, and a user row has about a quarter of the text.
    if (i % 2 == 0) {
      out << R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":")" << words(rng, text_bytes / 4)
          << R"("},"uuid":"u)" << i << R"(","timestamp":")" << stamp(i) << R"(","cwd":"/home/dev/proj","sessionId":")" << id << "\"}\n";
    } else {
      out << R"({"parentUuid":"u","isSidechain":false,"message":{"id":"msg","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text","text":")"
          << words(rng, text_bytes) << R"("},{"type":"tool_use","id":"t","name":"Bash","input":{"command":"ls"}}]},"type":"assistant","uuid":"a)" << i
          << R"(","timestamp":")" << stamp(i) << R"(","cwd":"/home/dev/proj","sessionId":")" << id << "\"}\n";
    }
  }
  out << R"({"type":"ai-title","aiTitle":"Generated title","sessionId":")" << id << "\"}\n";
}

// Writes two opening rows, then `lines` rows that cycle through user message, function call, call
// output and agent event.
void write_codex(const fs::path& file, const std::string& id, int lines, std::size_t text_bytes, std::mt19937& rng) {
  std::ofstream out(file, std::ios::binary);
  out << R"({"timestamp":")" << stamp(0) << R"(","type":"session_meta","payload":{"id":")" << id
      << R"(","timestamp":"x","cwd":"/home/dev/proj","originator":"codex_exec","cli_version":"0.1","instructions":null}})" "\n";
  // In a raw string the \n stays a backslash and an n, which JSON reads as an escape, so the
  // record stays on one line.
  out << R"({"timestamp":")" << stamp(1) << R"(","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>\n  <cwd>/home/dev/proj</cwd>\n</environment_context>"}]}})" "\n";
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0:
        out << R"({"timestamp":")" << stamp(i) << R"(","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")"
            << words(rng, text_bytes / 4) << "\"}]}}\n";
        break;
      case 1:
        // `arguments` is a string that itself holds JSON, hence the escaped quotes inside it.
        out << R"({"timestamp":")" << stamp(i) << R"(","type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"ls\"]}","call_id":"c"}})" "\n";
        break;
      case 2:
        out << R"({"timestamp":")" << stamp(i) << R"(","type":"response_item","payload":{"type":"function_call_output","call_id":"c","output":")"
            << words(rng, text_bytes) << "\"}}\n";
        break;
      default:
        out << R"({"timestamp":")" << stamp(i) << R"(","type":"event_msg","payload":{"type":"agent_message","message":")" << words(rng, text_bytes / 2)
            << "\"}}\n";
    }
  }
}

// `biggest` is only ever raised, never reset, so the caller must start it at 0.
std::uintmax_t tree_bytes(const fs::path& root, std::uintmax_t& biggest) {
  std::uintmax_t total = 0;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    total += entry.file_size();
    biggest = std::max(biggest, entry.file_size());
  }
  return total;
}

void generate(const fs::path& home) {
  // One generator with a fixed seed feeds all the files in turn, so adding or moving a draw
  // changes everything written after it.
  std::mt19937 rng(7);
  const fs::path claude = home / ".claude" / "projects";
  const fs::path codex = home / ".codex";
  for (int i = 0; i < kFiles; ++i) {
    const bool huge = i % 1000 == 0;  // two of each provider above 200,000 lines
    // Ordinary transcripts have 120 to 239 lines with texts of about 1,400 to 2,799 bytes. The
    // huge ones have many lines but only 60 bytes of text, which keeps their size down.
    const int lines = huge ? 210000 : 120 + static_cast<int>(rng() % 120);
    const std::size_t text = huge ? 60 : 1400 + rng() % 1400;
    // 2,000 files over 40 projects: 50 in each.
    const fs::path project = claude / ("-home-dev-proj" + std::to_string(i % 40));
    fs::create_directories(project);
    char id[64];
    // The index appears in hex and in decimal: 10 gives "0000000a-1111-4222-8333-000000000010".
    // The same id names the file and fills `sessionId` in its rows.
    std::snprintf(id, sizeof id, "%08x-1111-4222-8333-%012d", i, i);
    write_claude(project / (std::string(id) + ".jsonl"), id, lines, text, rng);
    const fs::path day = codex / "sessions" / "2025" / std::to_string(1 + i % 12) / std::to_string(1 + i % 28);
    fs::create_directories(day);
    char cid[64];
    std::snprintf(cid, sizeof cid, "0199%04x-2222-7333-8444-%012d", i, i);
    write_codex(day / ("rollout-2025-01-01T00-00-00-" + std::string(cid) + ".jsonl"), cid, lines, text, rng);
  }
  // Opened after the loop above because SQLite creates the file but not its folder.
  auto db = orvex::sqlite::Connection::open((codex / "state_5.sqlite").string()).value();
  (void)db.exec("CREATE TABLE threads (id TEXT PRIMARY KEY, title TEXT, cwd TEXT, updated_at INTEGER, updated_at_ms INTEGER); BEGIN;");
  // These inserts run inside the transaction begun in the statement above and end with the COMMIT
  // below.
  for (int i = 0; i < kFiles; ++i) {
    char cid[64];
    // Must be the same format as the rollout ids above, or the threads' titles would match no
    // file.
    std::snprintf(cid, sizeof cid, "0199%04x-2222-7333-8444-%012d", i, i);
    (void)db.execute("INSERT INTO threads VALUES (?1, ?2, '/home/dev/proj', ?3, ?4)", std::string(cid),
                     "Thread " + std::to_string(i), static_cast<std::int64_t>(1735689600 + i),
                     static_cast<std::int64_t>(1735689600000LL + i * 1000LL));
  }
  (void)db.exec("COMMIT;");
}

// The highest resident size so far, which Linux gives in KiB. It never falls, so a reading taken
// later includes all that came before; `grep`, `jq` and the other child processes are not counted.
long peak_rss_kib() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const char* home_env = std::getenv("HOME");
  const fs::path home = fs::path(home_env ? home_env : "/tmp") / "provider-sessions-bench";
  // The folder has a fixed name, so whatever an interrupted run left behind is cleared first.
  fs::remove_all(home);
  std::printf("provider_sessions: generating the account...\n");
  std::fflush(stdout);
  generate(home);
  std::uintmax_t biggest = 0;
  const std::uintmax_t bytes = tree_bytes(home, biggest);
  std::printf("  account %.0f MB in %d files, biggest %.1f MB\n", bytes / 1e6, 2 * kFiles, biggest / 1e6);

  // Placed inside the generated folder, so the final removal takes it too.
  auto store = orvex::session_store::SessionStore::open_at(home / "orvex.db").value();
  orvex::records::ConversationFindRequest request;
  request.limit = 50;
  std::size_t listed = 0;
  auto list_both = [&] {
    // Reset on each run, so the printed count is that of one listing and not the sum of four.
    listed = 0;
    for (Provider provider : {Provider::claude, Provider::codex}) {
      auto listing = orvex::provider_sessions::list_native_conversations(
          provider, home / (provider == Provider::claude ? ".claude" : ".codex"), "default");
      // The writer is taken only after the files have been read, so the slow part runs without
      // holding it.
      auto writer = store->lock_writer().value();
      auto page = orvex::provider_sessions::page_provider_conversations(*writer, listing.catalogue, listing.diagnostics,
                                                                        false, 50, 0);
      listed += listing.catalogue.size();
    }
  };
  // The same listing without the store; the gap between the two times is the cost of saving and
  // paging the catalogue.
  auto read_both = [&] {
    for (Provider provider : {Provider::claude, Provider::codex})
      (void)orvex::provider_sessions::list_native_conversations(
          provider, home / (provider == Provider::claude ? ".claude" : ".codex"), "default");
  };
  // Read before the first listing, so the report shows how much of the peak was already reached
  // while generating.
  const long rss_before = peak_rss_kib();
  list_both();  // warms the page cache
  const double ours = median_of(3, list_both);
  const double reading = median_of(3, read_both);
  const long rss_after = peak_rss_kib();
  // Names the sessions folder and not all of `.codex`, which leaves out the state database.
  const std::vector<std::string> grep = {"grep", "-rc", "\"type\"", (home / ".claude").string(), (home / ".codex" / "sessions").string()};
  // The first run is not timed: it warms the cache and shows that the command works before its
  // time is used as a divisor.
  if (!run_quietly(grep)) {
    std::printf("  grep did not run\n");
    return 1;
  }
  const double grep_s = median_of(3, [&] { run_quietly(grep); });
  std::vector<std::string> jq = {"jq", "-c", "."};
  // Collects each `.jsonl` path, about 4,000 of them, for a single `jq` process; the extension
  // test leaves the databases out.
  for (auto& entry : fs::recursive_directory_iterator(home))
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") jq.push_back(entry.path().string());
  // Timed once and not as a median.
  const double jq_s = seconds_of([&] { run_quietly(jq); });
  std::printf("  provider_sessions_list (both providers, %zu conversations)  %8.3f s\n", listed, ours);
  std::printf("    of which listing the folders (no store)                   %8.3f s\n", reading);
  std::printf("  grep -rc '\"type\"'                                          %8.3f s\n", grep_s);
  std::printf("  jq -c .                                                     %8.3f s\n", jq_s);
  std::printf("  ratio to grep                                  %.2fx   (target <= 1.5x)\n", ours / grep_s);
  std::printf("  ratio to jq                                    %.2fx   (target < 1x)\n", ours / jq_s);
  // The sizes from `getrusage` are in KiB and `biggest` is in bytes, hence the two divisors; both
  // come out in MiB.
  std::printf("  peak memory %ld MiB (before the listing %ld MiB); target <= biggest file + 64 MiB = %.0f MiB\n",
              rss_after / 1024, rss_before / 1024, biggest / 1048576.0 + 64);

  std::size_t scanned = 0;
  auto scan = [&] {
    scanned = 0;
    // The scan returns groups, so the sessions are added up over all of them.
    for (const auto& group : orvex::session_import::scan_external_stores(orvex::session_import::ExternalStores::under(home), 0, 0))
      scanned += group.session_count;
  };
  scan();
  const double scan_s = median_of(3, scan);
  // `grep` is timed again here, so both sides of this ratio are measured close together.
  const double scan_grep_s = median_of(3, [&] { run_quietly(grep); });
  std::printf("  scan_external_sessions (%zu sessions, up to 8 reading threads) %8.3f s\n", scanned, scan_s);
  std::printf("  grep -rc '\"type\"'                                          %8.3f s\n", scan_grep_s);
  std::printf("  ratio to grep                                  %.2fx   (target <= 1.5x)\n", scan_s / scan_grep_s);

  // One 500 MB rollout carried to another account's folder.
  {
    const fs::path from = home / "codex-from";
    const fs::path day = from / "sessions" / "2025" / "03" / "04";
    fs::create_directories(day);
    fs::create_directories(from / "archived_sessions");
    const fs::path rollout = day / "rollout-2025-03-04T00-00-00-big-thread.jsonl";
    {
      std::mt19937 rng(5);
      std::ofstream out(rollout, std::ios::binary);
      out << R"({"type":"session_meta","payload":{"id":"big-thread","cwd":"/home/dev/proj"}})" "\n";
      // One line is built and written over and over, so making the file costs little more than the
      // writing.
      const std::string line = R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
                               words(rng, 2000) + "\"}]}}\n";
      // Stops at the first line that reaches 500,000,000 bytes, so the file runs over by less than
      // one line.
      for (std::size_t written = 0; written < 500u * 1000 * 1000; written += line.size()) out << line;
    }
    // Shared by both lambdas below; each run gets a new target folder, so neither side ever finds
    // a copy already there.
    int round = 0;
    auto carry = [&] {
      const fs::path to = home / ("codex-to-" + std::to_string(round++));
      auto done = orvex::provider_sessions::transfer_codex_thread(from, to, "big-thread");
      if (!done.ok()) std::printf("  transfer failed: %s\n", done.error().c_str());
      // The removal is inside the timed body on both sides, so it weighs on each of them.
      fs::remove_all(to);
    };
    auto copy = [&] {
      const fs::path to = home / ("cp-to-" + std::to_string(round++));
      fs::create_directories(to);
      run_quietly({"cp", rollout.string(), (to / rollout.filename()).string()});
      // Without this the peer's time could end while the data is still only in the page cache.
      run_quietly({"sync", (to / rollout.filename()).string()});
      fs::remove_all(to);
    };
    carry();
    const double carry_s = median_of(3, carry);
    copy();
    const double copy_s = median_of(3, copy);
    std::printf("  provider_session_transfer of a 500 MB rollout     %8.3f s\n", carry_s);
    std::printf("  cp + sync                                         %8.3f s\n", copy_s);
    std::printf("  ratio                                          %.2fx   (target <= 1.2x)\n", carry_s / copy_s);
    // Frees the space before the next file of 500 MB is written.
    fs::remove_all(from);
  }

  // One 6 MiB window at the end of a 500 MB transcript.
  const fs::path big = home / ".claude" / "projects" / "-home-dev-big" / "b1.jsonl";
  fs::create_directories(big.parent_path());
  {
    std::ofstream out(big, std::ios::binary);
    // The enclosing block closes the file before the window is read from it.
    std::mt19937 rng(3);
    const std::string line = R"({"type":"assistant","sessionId":"b1","message":{"content":[{"type":"text","text":")" + words(rng, 2000) + "\"}]}}\n";
    for (std::size_t written = 0; written < 500u * 1000 * 1000; written += line.size()) out << line;
  }
  const fs::path root = home / ".claude";
  // "b1" is both the file's name and the `sessionId` in its rows.
  auto window = [&] { (void)orvex::provider_sessions::read_history_window(root, Provider::claude, "b1", std::nullopt); };
  window();
  const double window_s = median_of(5, window);
  // 6291456 is 6 × 1024 × 1024, the size of the window.
  const std::vector<std::string> tail = {"tail", "-c", "6291456", big.string()};
  run_quietly(tail);
  const double tail_s = median_of(5, [&] { run_quietly(tail); });
  std::printf("  history window of a 500 MB transcript             %8.4f s\n", window_s);
  std::printf("  tail -c 6291456                                   %8.4f s\n", tail_s);
  std::printf("  ratio                                          %.2fx   (target <= 2x)\n", window_s / tail_s);
  fs::remove_all(home);
  return 0;
}
