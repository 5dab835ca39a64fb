// Reading Cursor's chat stores against the sqlite3 CLI on the same files, in
// the same run:
// - the subagent runs of one chat over 1,000 generated stores (a tenth of
//   them subagents of that chat, half of those with a known revision)
//   against a shell loop that reads every store's metadata with
//   `sqlite3 -readonly`; targets: at least 10x faster than the loop and
//   under the front end's 1000 ms polling period;
// - the tool calls of 256 ids on a store of 20,000 blobs against `sqlite3`
//   running the same query; target: within 2x.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "peer_timing.h"
#include "provider_sessions/cursor_subagent_runs.h"
#include "provider_sessions/cursor_tool_calls.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;

namespace {

constexpr int kStores = 1000;
constexpr int kSubagents = kStores / 10;
constexpr int kBlobsPerStore = 40;
constexpr int kBigStoreBlobs = 20000;
constexpr int kAskedIds = 256;
const std::string kParent = "bench-parent-chat";

std::string words(std::mt19937& rng, std::size_t bytes) {
  static const char* pool[] = {"the", "agent", "reads", "files", "and", "writes", "tests", "for", "login",
                               "page", "fix", "build", "src/auth/login.ts", "function", "return", "const"};
  std::string out;
  while (out.size() < bytes) {
    out += pool[rng() % 16];
    out += ' ';
  }
  return out;
}

std::string call_id(int store, int n) { return "toolu_" + std::to_string(store) + "_" + std::to_string(n) + "_abcdefgh"; }

// One message record as Cursor's agent writes it; every third one calls a
// tool and the next one answers it.
std::string record(int store, int n, std::mt19937& rng) {
  switch (n % 3) {
    case 0:
      return R"({"role":"assistant","providerOptions":{"cursor":{"systemPromptFingerprint":{"model":"composer-1"}}},)"
             R"("content":[{"type":"reasoning","text":")" + words(rng, 200) + R"("},{"type":"tool-call","toolCallId":")" +
             call_id(store, n) + R"(","toolName":"Read","args":{"path":"src/auth/login.ts","offset":)" + std::to_string(n) + "}}]}";
    case 1:
      return R"({"role":"tool","content":[{"type":"tool-result","toolCallId":")" + call_id(store, n - 1) +
             R"(","result":")" + words(rng, 1800) + R"("}]})";
    default:
      return R"({"role":"assistant","content":[{"type":"text","text":")" + words(rng, 400) + R"("}]})";
  }
}

void write_store(const fs::path& file, const std::string& metadata, int store, int blobs, std::mt19937& rng) {
  fs::create_directories(file.parent_path());
  auto db = orvex::sqlite::Connection::open(file.string()).value();
  (void)db.exec("PRAGMA synchronous=OFF; CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB); BEGIN;");
  (void)db.execute("INSERT INTO meta (key, value) VALUES ('0', ?1)", metadata);
  auto insert = db.prepare("INSERT INTO blobs (id, data) VALUES (?1, CAST(?2 AS BLOB))").value();
  if (blobs > 0) {
    // The user's task first, as Cursor records it.
    (void)insert.bind(1, std::string("b0"));
    (void)insert.bind(2, std::string(R"({"role":"user","content":[{"type":"text","text":"<user_query>Find the login handler</user_query>"}]})"));
    (void)insert.run();
    (void)insert.reset();
  }
  for (int n = 1; n < blobs; ++n) {
    (void)insert.bind(1, "b" + std::to_string(n));
    (void)insert.bind(2, record(store, n, rng));
    (void)insert.run();
    (void)insert.reset();
  }
  (void)db.exec("COMMIT;");
}

struct Stores {
  std::vector<std::string> files;
  std::vector<std::string> asked;  // the parent's agent tool call ids
  orvex::provider_sessions::KnownRevisions known;
};

// 1,000 stores: 300 under acp-sessions, the rest in seven chats folders; every
// tenth a subagent of the asked chat, the others plain chats or subagents
// of other chats.
Stores generate_stores(const fs::path& cursor) {
  Stores out;
  std::mt19937 rng(11);
  for (int i = 0; i < kStores; ++i) {
    const std::string chat = "chat-" + std::to_string(i);
    const fs::path file = i < 300 ? cursor / "acp-sessions" / chat / "store.db"
                                  : cursor / "chats" / ("ws-" + std::to_string(i % 7)) / chat / "store.db";
    std::string metadata;
    if (i % 10 == 0) {
      const std::string parent_call = "toolu_parent_" + std::to_string(i) + "_abcdefgh";
      out.asked.push_back(parent_call);
      metadata = R"({"agentId":")" + chat + R"(","subagentInfo":{"parentAgentId":")" + kParent +
                 R"(","toolCallId":")" + parent_call + R"(","typeName":"explore"}})";
      // Half of them the front end already holds at their current revision.
      if ((i / 10) % 2 == 0) out.known[chat] = std::to_string(kBlobsPerStore);
    } else if (i % 10 == 5) {
      metadata = R"({"agentId":")" + chat + R"(","subagentInfo":{"parentAgentId":"other-chat","toolCallId":"toolu_other","typeName":"explore"}})";
    } else {
      metadata = R"({"agentId":")" + chat + R"("})";
    }
    write_store(file, metadata, i, kBlobsPerStore, rng);
    out.files.push_back(file.string());
  }
  return out;
}

}  // namespace

int main() {
  const char* home_env = std::getenv("HOME");
  const fs::path root = fs::path(home_env ? home_env : "/tmp") / "cursor-stores-bench";
  fs::remove_all(root);
  const fs::path cursor = root / ".cursor";
  std::printf("cursor_stores: generating %d stores...\n", kStores);
  std::fflush(stdout);
  const Stores stores = generate_stores(cursor);

  std::size_t runs = 0;
  auto scan = [&] {
    runs = orvex::provider_sessions::cursor_read_subagent_runs(cursor.string(), kParent, stores.asked, stores.known).size();
  };
  scan();  // warms the page cache
  const double ours = median_of(5, scan);
  std::vector<std::string> loop = {"bash", "-c", R"(for f in "$@"; do sqlite3 -readonly "$f" "SELECT value FROM meta WHERE key='0'"; done)", "loop"};
  loop.insert(loop.end(), stores.files.begin(), stores.files.end());
  const double peer = median_of(3, [&] { run_quietly(loop, 0); });
  std::printf("  cursor_subagent_runs over %d stores (%zu runs back)       %8.4f s\n", kStores, runs, ours);
  std::printf("  sqlite3 -readonly loop reading each store's metadata   %8.4f s\n", peer);
  std::printf("  %.1fx faster than the loop   (target >= 10x)\n", peer / ours);
  std::printf("  %.0f ms against the 1000 ms polling period   (target < 1000 ms)\n", ours * 1000);

  // One long chat and the tool calls of 256 ids spread over it, a few of
  // them unknown so that the whole table is read.
  const fs::path big = cursor / "acp-sessions" / "big-chat" / "store.db";
  {
    std::mt19937 rng(5);
    write_store(big, R"({"agentId":"big-chat"})", 0, kBigStoreBlobs, rng);
  }
  std::vector<std::string> ids;
  for (int k = 0; k < kAskedIds - 8; ++k) ids.push_back(call_id(0, (k * (kBigStoreBlobs / kAskedIds) / 3) * 3 + 3));
  for (int k = 0; k < 8; ++k) ids.push_back("toolu_missing_" + std::to_string(k));
  std::size_t found = 0;
  auto calls = [&] { found = orvex::provider_sessions::cursor_read_tool_calls(big.string(), ids).value().size(); };
  calls();
  const double calls_s = median_of(5, calls);
  const std::vector<std::string> query = {"sqlite3", "-readonly", big.string(), "SELECT data FROM blobs ORDER BY rowid DESC"};
  run_quietly(query, 0);
  const double query_s = median_of(5, [&] { run_quietly(query, 0); });
  std::printf("  cursor_tool_calls, %d ids on %d blobs (%zu found)      %8.4f s\n", kAskedIds, kBigStoreBlobs, found, calls_s);
  std::printf("  sqlite3 running the same query                        %8.4f s\n", query_s);
  std::printf("  ratio %.2fx   (target <= 2x)\n", calls_s / query_s);
  fs::remove_all(root);
  return 0;
}
