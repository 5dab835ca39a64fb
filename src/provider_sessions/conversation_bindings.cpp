/*
 * Keeps one row per conversation key, which ties the conversation to a session, remembers its
 * folder and carries its archive flag. Binding first looks among the saved sessions for one that
 * already continues the conversation, writes the row so that an earlier tie wins, then reads the
 * row back for the id it returns. Unbinding clears only the session column, so the folder and the
 * flag outlive the tie and meet the next bind. Catalogue paging reads the same table and lets its
 * rows override what the sessions table says.
 */
#include "provider_sessions/conversation_bindings.h"

#include "commands/command.h"
#include "common/clock.h"
#include "common/text.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/conversation_catalogue.h"
#include "provider_sessions/provider_sessions_schema.h"
#include "session_store/session_store.h"

namespace orvex::provider_sessions {

namespace {

// A std::string can carry a NUL inside, where code that takes a C string would stop reading.
bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

Result<std::string> provider_sessions_bind_body(session_store::SessionStore& store, const std::string& key,
                                                const std::string& session_id, const std::string& cwd,
                                                const std::optional<std::string>& account_id) {
  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  // The provider and native id held in the key drive the lookup below, so a key that does not
  // parse ends the call before anything is written.
  const SourceKey source = TRY(parse_source_key(key));
  // Length counts bytes: 200 pass, 201 do not.
  if (session_id.empty() || session_id.size() > 200 || holds_nul(session_id)) return make_error(kInvalidSessionId);
  if (trim_unicode_space(cwd).empty() || holds_nul(cwd)) return make_error(kInvalidFolder);
  const std::string account = account_id.value_or(kDefaultAccount);
  std::string chosen = session_id;
  bool archived = false;
  // SQLite refuses to prepare a query on a missing table, so without one the lookup is skipped and
  // the caller's id stands.
  if (TRY(store_has_sessions_table(conn))) {
    auto stmt = TRY(conn.prepare(
        "SELECT id, archived, cwd FROM sessions WHERE harness=?1 AND provider_session_id=?2 AND "
        "COALESCE(provider_account_id,'default')=?3 ORDER BY updated_at DESC, id"));
    TRY_STATUS(stmt.bind_all(std::string(json::enum_name(source.provider)), source.native_id, account));
    const std::string wanted = folder_comparison_form(cwd);
    // Rows come newest first, so the first one whose folder matches is the latest session in that
    // folder. Folders are compared here and not in SQL because "/work/app" and "/work/app/" must
    // count as equal.
    while (TRY(stmt.step())) {
      std::string id = TRY(stmt.text(0));
      const bool row_archived = TRY(stmt.integer(1)) != 0;
      const std::string row_cwd = TRY(stmt.text(2));
      if (folder_comparison_form(row_cwd) != wanted) continue;
      chosen = std::move(id);
      // The session's flag goes into a new row because paging lets the row's flag replace the
      // session's; a plain 0 would bring an archived conversation back into the list.
      archived = row_archived;
      break;
    }
  }
  const std::int64_t now = static_cast<std::int64_t>(unix_now_ms());
  // On conflict, COALESCE fills only the columns that are still NULL. A row made by archiving
  // alone gets both session and folder, while a row that was unbound gets a new session but keeps
  // its first folder. The archive flag is left out of the update, so binding again does not change
  // it.
  TRY_STATUS(conn.execute(
      "INSERT INTO provider_conversation_state(source_key, orvex_session_id, source_cwd, updated_at, archived) VALUES "
      "(?1, ?2, ?3, ?4, ?5)\n        ON CONFLICT(source_key) DO UPDATE SET "
      "orvex_session_id=COALESCE(provider_conversation_state.orvex_session_id, excluded.orvex_session_id), "
      "source_cwd=COALESCE(provider_conversation_state.source_cwd, excluded.source_cwd), "
      "updated_at=excluded.updated_at",
      key, chosen, cwd, now, static_cast<std::int64_t>(archived ? 1 : 0)));
  // The insert may have kept an older session, so the id must come from the row and not from
  // `chosen`.
  auto read = TRY(conn.prepare("SELECT orvex_session_id FROM provider_conversation_state WHERE source_key=?1"));
  TRY_STATUS(read.bind_all(key));
  if (!TRY(read.step())) return make_error(sqlite::kQueryReturnedNoRows);
  return read.text(0);
}

Status provider_sessions_unbind_body(session_store::SessionStore& store, const std::string& session_id) {
  auto writer = TRY(store.lock_writer());
  // The row stays, with its folder and archive flag; deleting it would lose the flag. An id bound
  // to nothing matches no row and changes nothing.
  return writer->execute("UPDATE provider_conversation_state SET orvex_session_id=NULL WHERE orvex_session_id=?1",
                         session_id);
}

Result<std::optional<records::ProviderSessionBinding>> provider_sessions_for_session_body(
    session_store::SessionStore& store, const std::string& session_id) {
  auto writer = TRY(store.lock_writer());
  auto stmt =
      TRY(writer->prepare("SELECT source_key, source_cwd FROM provider_conversation_state WHERE orvex_session_id=?1"));
  TRY_STATUS(stmt.bind_all(session_id));
  // An unbound session is an ordinary empty result, not an error. When several keys share the
  // session, only the first row the query gives is reported.
  if (!TRY(stmt.step())) return std::optional<records::ProviderSessionBinding>();
  records::ProviderSessionBinding binding;
  binding.key = TRY(stmt.text(0));
  binding.cwd = TRY(stmt.optional_text(1));
  return std::optional<records::ProviderSessionBinding>(std::move(binding));
}

Status provider_sessions_set_archived_body(session_store::SessionStore& store, const std::string& key, bool archived) {
  auto writer = TRY(store.lock_writer());
  TRY_STATUS(validate_source_key(key));
  const std::int64_t now = static_cast<std::int64_t>(unix_now_ms());
  // An existing row keeps its session and folder, since the update names only the flag and the
  // time.
  return writer->execute(
      "INSERT INTO provider_conversation_state(source_key, archived, updated_at) VALUES (?1, ?2, ?3)\n        "
      "ON CONFLICT(source_key) DO UPDATE SET archived=excluded.archived, updated_at=excluded.updated_at",
      key, static_cast<std::int64_t>(archived ? 1 : 0), now);
}

}  // namespace orvex::provider_sessions

namespace {
using namespace orvex::commands;
using Store = orvex::session_store::SessionStore;
namespace ps = orvex::provider_sessions;

ORVEX_COMMAND(provider_sessions_bind, blocking,
              params(state<Store>("store"), arg<std::string>("key"), arg<std::string>("sessionId"),
                     arg<std::string>("cwd"), arg<std::optional<std::string>>("accountId")),
              [](Store& store, std::string key, std::string session_id, std::string cwd,
                 std::optional<std::string> account) {
                return ps::provider_sessions_bind_body(store, key, session_id, cwd, account);
              });

ORVEX_COMMAND(provider_sessions_unbind, blocking, params(state<Store>("store"), arg<std::string>("sessionId")),
              [](Store& store, std::string session_id) { return ps::provider_sessions_unbind_body(store, session_id); });

ORVEX_COMMAND(provider_sessions_for_session, blocking, params(state<Store>("store"), arg<std::string>("sessionId")),
              [](Store& store, std::string session_id) {
                return ps::provider_sessions_for_session_body(store, session_id);
              });

ORVEX_COMMAND(provider_sessions_set_archived, blocking,
              params(state<Store>("store"), arg<std::string>("key"), arg<bool>("archived")),
              [](Store& store, std::string key, bool archived) {
                return ps::provider_sessions_set_archived_body(store, key, archived);
              });

}  // namespace
