/*
 * Builds the conversation catalogue of one account folder. Transcript folders are walked first;
 * for Codex the thread rows of each state database then go into the same catalogue. Keys and
 * entries carry the canonical root, so one folder gives the same keys whichever path led to it. A
 * database that cannot be read adds a diagnostic and the rest of the listing goes on.
 */
#include "provider_sessions/native_listing.h"

#include <climits>
#include <cstdlib>

#include <algorithm>

#include "common/sqlite.h"
#include "common/utf8.h"

namespace orvex::provider_sessions {

namespace fs = std::filesystem;

fs::path canonical_or_given(const fs::path& folder) {
  // With a null buffer realpath allocates the result, which must be freed once the path has copied
  // it.
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return folder;
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

Status read_codex_state_database(const fs::path& database, const std::string& source_root,
                                 const std::string& account_id, ConversationCatalogue& catalogue) {
  sqlite::Connection conn =
      TRY(sqlite::Connection::open(database.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0));
  // Naming a missing column would make the query below fail to prepare, so the table is asked
  // first whether it has updated_at_ms.
  bool has_ms = false;
  {
    auto columns = TRY(conn.prepare("PRAGMA table_info(threads)"));
    while (TRY(columns.step())) {
      if (columns.raw_text(1) == "updated_at_ms") has_ms = true;
    }
  }
  // Both queries yield seconds: 1700000000999 ms becomes 1700000000, and a row with a null
  // updated_at_ms falls back to updated_at.
  auto rows = TRY(conn.prepare(has_ms ? "SELECT id, title, cwd, COALESCE(updated_at_ms / 1000, updated_at) FROM threads"
                                      : "SELECT id, title, cwd, updated_at FROM threads"));
  while (TRY(rows.step())) {
    std::string id = TRY(rows.text(0));
    std::string title = TRY(rows.text(1));
    std::string cwd = TRY(rows.text(2));
    const std::int64_t seconds = TRY(rows.integer(3));
    if (id.empty()) continue;
    ProviderConversation entry;
    entry.key = records::conversation_source_key(Provider::codex, source_root, id);
    entry.provider = Provider::codex;
    entry.native_id = std::move(id);
    entry.source_root = source_root;
    entry.provider_account_id = account_id;
    entry.title = std::move(title);
    entry.cwd = std::move(cwd);
    // The catalogue's time is unsigned; a negative value would turn into a huge one, so it becomes
    // 0.
    entry.updated_at = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
    insert_conversation(catalogue, std::move(entry));
  }
  return ok_status();
}

std::optional<fs::path> select_state_db_file(const fs::path& entry) {
  const std::string name = entry.filename().native();
  if (name.starts_with("state_") && name.ends_with(".sqlite")) return entry;
  return std::nullopt;
}

NativeListing list_native_conversations(Provider provider, const fs::path& account_folder,
                                        const std::string& account_id) {
  NativeListing out;
  const fs::path root = canonical_or_given(account_folder);
  const std::string root_text = utf8_lossy(root.string());
  if (provider == Provider::codex) {
    for (const char* name : {"sessions", "archived_sessions"})
      walk_conversation_folder(provider, root / name, root, account_id, 0, out.catalogue, out.diagnostics);
    std::vector<fs::path> databases;
    std::error_code ec;
    // An error while opening or advancing ends the loop without throwing, and the databases found
    // so far are still read.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (auto database = select_state_db_file(it->path())) databases.push_back(std::move(*database));
    // Directory order is unspecified; sorting fixes the order of insertion. It compares text, so
    // "state_10.sqlite" comes before "state_5.sqlite".
    std::sort(databases.begin(), databases.end());
    for (const fs::path& database : databases) {
      Status read = read_codex_state_database(database, root_text, account_id, out.catalogue);
      if (!read.ok())
        out.diagnostics.push_back("Could not read Codex metadata " + utf8_lossy(database.string()) + ": " +
                                  read.error());
    }
  } else {
    walk_conversation_folder(provider, root / "projects", root, account_id, 0, out.catalogue, out.diagnostics);
  }
  return out;
}

}  // namespace orvex::provider_sessions
