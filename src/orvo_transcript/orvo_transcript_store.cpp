/*
 * Keeps a session's transcript as one row per block, numbered from 1, instead of one JSON array in
 * the session row. An upsert checks its input, takes the writer, converts an old-style session if
 * needed, and then in one transaction writes the session, cuts the tail and appends the new
 * blocks. Get and page convert on demand as well, so they may write. The row in orvo_transcripts
 * marks a session as converted, and the block and turn tables must be cut and filled together
 * because paging relies on both.
 */
#include "orvo_transcript/orvo_transcript_store.h"

#include <utility>

#include "artifacts/artifact_cards.h"
#include "common/text.h"
#include "common/unicode.h"
#include "orvo_transcript/orvo_transcript_queries.h"

namespace orvex::orvo_transcript {

namespace {

using session_store::Json;
using session_store::SessionStore;
using session_store::text_member;

bool role_is(const Json& block, std::string_view role) {
  const std::string* r = text_member(block, "role");
  return r && *r == role;
}

// Strict: a missing member, the number 1 or the string "true" all count as false.
bool bool_member_true(const Json& block, std::string_view key) {
  const Json* v = block.find(key);
  return v && v->is_bool() && v->as_bool();
}

// The lower-cased text a find matches: the block's readable strings, one per
// line, for the roles a person reads.
std::string search_text_of(const Json& block) {
  // Blocks with another role, "handoff" for instance, get an empty search text and so cannot be
  // found by their words.
  static constexpr std::string_view kSearchedRoles[] = {"user", "assistant", "tool", "tasks", "plan", "image"};
  const std::string* role = text_member(block, "role");
  if (!role) return {};
  bool searched = false;
  for (auto r : kSearchedRoles) searched = searched || *role == r;
  if (!searched) return {};
  const Json* tool = block.find("tool");
  const Json* image = block.find("image");
  const Json* preview = tool ? tool->find("preview") : nullptr;
  // Pointers into the block, null where the member is missing; the order here is the order of the
  // lines in the stored text.
  const std::string* parts[] = {
      text_member(block, "text"),
      tool ? text_member(*tool, "title") : nullptr,
      image ? text_member(*image, "name") : nullptr,
      image ? text_member(*image, "alt") : nullptr,
      tool ? text_member(*tool, "detail") : nullptr,
      preview ? text_member(*preview, "query") : nullptr,
      preview ? text_member(*preview, "path") : nullptr,
      preview ? text_member(*preview, "output") : nullptr,
      preview ? text_member(*preview, "title") : nullptr,
  };
  std::string joined;
  bool first = true;
  for (const std::string* part : parts) {
    if (!part) continue;
    // The line break keeps a one-line query from matching across two strings. `first` tracks
    // presence, not content: an empty text followed by the title "Run" gives a line break and then
    // "run".
    if (!first) joined += '\n';
    joined += *part;
    first = false;
  }
  return unicode_lower(joined);
}

Status check_present_id(const std::optional<std::string>& value) {
  if (!value) return ok_status();
  return session_store::check_store_id(*value, "provider");
}

// Runs before the writer is taken, so bad input does not hold up other writers. `blocks` must be
// an array even when the call says the blocks did not change.
Status check_upsert(const session_store::SessionUpsert& r) {
  TRY_STATUS(session_store::check_store_id(r.id, "session"));
  TRY_STATUS(check_present_id(r.provider_session_id));
  TRY_STATUS(check_present_id(r.provider_account_id));
  TRY_STATUS(check_present_id(r.automation_id));
  if (trim_unicode_space(r.cwd).empty() || !r.model_settings.is_object() || !r.blocks.is_array()) {
    return make_error("Invalid Orvo session");
  }
  return ok_status();
}

Result<int64_t> single_integer(sqlite::Statement& stmt) {
  if (!TRY(stmt.step())) return make_error(sqlite::kQueryReturnedNoRows);
  return TRY(stmt.integer(0));
}

// Gives the last position to keep; what lies above it is replaced. With blocks 1 to 5, append-only
// gives 5, "after" block 3 gives 3, "from" block 3 gives 2, and no hint gives 0, which rewrites
// the transcript. The hints are tried in that order, and a named block that is not stored is an
// error, not a full rewrite.
Result<int64_t> cut_position(sqlite::Connection& conn, const OrvoUpsert& u) {
  const std::string& id = u.session.id;
  if (u.append_only) {
    // MAX over no rows is NULL; COALESCE turns it into 0 so that an empty transcript starts at
    // block 1.
    auto stmt = TRY(conn.prepare("SELECT COALESCE(MAX(seq), 0) FROM orvo_blocks WHERE session_id = ?1"));
    TRY_STATUS(stmt.bind(1, id));
    return single_integer(stmt);
  }
  if (u.after_block_id) return orvo_block_position(conn, id, *u.after_block_id);
  if (u.from_block_id) {
    auto stmt = TRY(conn.prepare("SELECT seq - 1 FROM orvo_blocks WHERE session_id = ?1 AND block_id = ?2"));
    TRY_STATUS(stmt.bind_all(id, *u.from_block_id));
    return single_integer(stmt);
  }
  return int64_t{0};
}

}  // namespace

// `start` is the last position already kept, so the first new block gets start + 1. The caller
// must have removed the rows above it and must hold a transaction, because an error midway leaves
// earlier inserts behind for the rollback to undo.
Status orvo_transcript_append_blocks(sqlite::Connection& conn, const std::string& session_id, int64_t start,
                                     Json blocks) {
  auto insert_block = TRY(conn.prepare(
      "INSERT INTO orvo_blocks(session_id, seq, block_id, block_json, search_text, is_user, is_draft) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  auto insert_turn = TRY(conn.prepare("INSERT INTO orvo_turns(session_id, seq) VALUES (?1, ?2)"));
  bool after_handoff = false;
  {
    // The first new block may follow a kept handoff, which the loop below cannot see. At start 0
    // there is no such row and the flag stays false; a block without a role gives NULL, which also
    // counts as false.
    auto stmt = TRY(conn.prepare(
        "SELECT json_extract(block_json, '$.role') = 'handoff' FROM orvo_blocks WHERE session_id = ?1 AND seq = ?2"));
    TRY_STATUS(stmt.bind_all(session_id, start));
    if (TRY(stmt.step())) after_handoff = !stmt.is_null(0) && stmt.raw_integer(0) != 0;
  }
  // Done before numbering, so the positions and the stored JSON come from the array as this call
  // leaves it.
  TRY(artifacts::prune_missing_artifact_cards(conn, blocks));
  int64_t position = start;
  for (const Json& block : blocks.as_array()) {
    ++position;
    const std::string* id = text_member(block, "id");
    if (!id || id->empty()) return make_error("Block needs an id");
    const bool user = role_is(block, "user");
    // Example: user, assistant, handoff, assistant, user start turns at 1, 3, 4 and 5. The first
    // block starts one whatever its role, since paging reaches blocks through turn starts and
    // would miss any before the first. An internal user or handoff block starts none by its role
    // alone.
    const bool starts_turn = position == 1 || after_handoff || block.find("orvoHabit") != nullptr ||
                             (!bool_member_true(block, "internal") && (user || role_is(block, "handoff")));
    if (starts_turn) {
      TRY_STATUS(insert_turn.reset());
      TRY_STATUS(insert_turn.bind_all(session_id, position));
      TRY_STATUS(insert_turn.run());
    }
    // SQLite refuses to bind a statement that has been stepped and not reset, so the reuse in this
    // loop depends on it.
    TRY_STATUS(insert_block.reset());
    TRY_STATUS(insert_block.bind_all(session_id, position, *id, session_store::compact_json(block),
                                     search_text_of(block), user, user && bool_member_true(block, "draft")));
    TRY_STATUS(insert_block.run());
    after_handoff = role_is(block, "handoff");
  }
  return ok_status();
}

// Does nothing once the marker row exists, and an unknown session is left without one and is no
// error, which lets an upsert create it. Opens its own transaction, so it must not be called
// inside another; the callers hold the writer.
Status orvo_transcript_ensure(sqlite::Connection& conn, const std::string& session_id) {
  if (TRY(orvo_transcript_exists_query(conn, session_id))) return ok_status();
  auto loaded = TRY(session_store::load_session(conn, session_id, true));
  if (!loaded) return ok_status();
  return sqlite::in_transaction(
      conn,
      [&]() -> Status {
        TRY_STATUS(conn.execute("INSERT INTO orvo_transcripts(session_id) VALUES (?1)", session_id));
        if (!loaded->blocks.is_array()) return make_error("Invalid transcript");
        TRY_STATUS(orvo_transcript_append_blocks(conn, session_id, 0, std::move(loaded->blocks)));
        // Emptied in the same transaction that fills the block rows, so a failure leaves the old
        // array in place and a success leaves a single copy.
        return conn.execute("UPDATE sessions SET blocks_json = '[]' WHERE id = ?1", session_id);
      },
      sqlite::Transaction::Mode::Immediate);
}

Result<records::SessionSummary> orvo_transcript_store_upsert(SessionStore& store, OrvoUpsert u) {
  TRY_STATUS(check_upsert(u.session));
  const auto& r = u.session;
  const std::string& folder = r.worktree_cwd && !r.worktree_cwd->empty() ? *r.worktree_cwd : r.cwd;
  // Gathered before the writer is taken, so the lock is not held while the folder is looked at. A
  // non-empty worktree folder is preferred to `cwd`.
  session_store::GitFacts git = session_store::git_facts_of(folder);
  // The blocks are taken out and an empty array is left behind, so write_session does not put them
  // into the session row; they go to orvo_blocks further down.
  Json blocks = std::move(u.session.blocks);
  u.session.blocks = Json(json::Array());
  const std::string& id = u.session.id;

  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  TRY_STATUS(orvo_transcript_ensure(conn, id));
  return sqlite::in_transaction(
      conn,
      [&]() -> Result<records::SessionSummary> {
        records::SessionSummary summary = TRY(session_store::write_session(conn, u.session, git));
        // A new session had nothing for orvo_transcript_ensure to convert and gets its marker
        // here; for a converted one the insert is ignored.
        TRY_STATUS(conn.execute("INSERT OR IGNORE INTO orvo_transcripts(session_id) VALUES (?1)", id));
        if (u.blocks_changed) {
          int64_t cut = TRY(cut_position(conn, u));
          // Turns are cut at the same position as blocks; a turn row left above the cut would mark
          // a start where another block now stands.
          TRY_STATUS(conn.execute("DELETE FROM orvo_turns WHERE session_id = ?1 AND seq > ?2", id, cut));
          TRY_STATUS(conn.execute("DELETE FROM orvo_blocks WHERE session_id = ?1 AND seq > ?2", id, cut));
          TRY_STATUS(orvo_transcript_append_blocks(conn, id, cut, std::move(blocks)));
          TRY_STATUS(conn.execute("UPDATE sessions SET updated_at = ?2 WHERE id = ?1", id, session_store::now_ms()));
          auto stmt = TRY(conn.prepare("SELECT updated_at FROM sessions WHERE id = ?1"));
          TRY_STATUS(stmt.bind(1, id));
          summary.updated_at = TRY(single_integer(stmt));
        }
        // Asked of the whole transcript, not of the blocks just sent, because kept blocks below
        // the cut count too. One user block marked as draft is enough to make the session a draft.
        auto flags = TRY(conn.prepare(
            "SELECT EXISTS(SELECT 1 FROM orvo_blocks WHERE session_id = ?1 AND is_user = 1), "
            "EXISTS(SELECT 1 FROM orvo_blocks WHERE session_id = ?1 AND is_user = 1 AND is_draft = 1)"));
        TRY_STATUS(flags.bind(1, id));
        TRY(flags.step());
        const bool has_user = flags.raw_integer(0) != 0;
        const bool draft = flags.raw_integer(1) != 0;
        TRY_STATUS(
            conn.execute("UPDATE sessions SET has_user_message = ?2, is_draft = ?3 WHERE id = ?1", id, has_user, draft));
        summary.draft = draft;
        return summary;
      },
      sqlite::Transaction::Mode::Immediate);
}

Result<std::optional<records::OrvoSessionResult>> orvo_transcript_store_get(SessionStore& store,
                                                                            const std::string& session_id) {
  TRY_STATUS(session_store::check_store_id(session_id, "session"));
  // Takes the writer although this is a read, because the conversion on the next line may write.
  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  TRY_STATUS(orvo_transcript_ensure(conn, session_id));
  auto loaded = TRY(session_store::load_session(conn, session_id, false));
  if (!loaded) return std::optional<records::OrvoSessionResult>();
  records::OrvoBlockPage page = TRY(orvo_transcript_read_page(conn, session_id, std::nullopt, std::nullopt));
  records::OrvoSessionResult result;
  result.orvo_transcript.before = page.before;
  if (!page.blocks.as_array().empty()) {
    // The id is read before the page's blocks are moved into the result below.
    if (const std::string* first = text_member(page.blocks.as_array().front(), "id")) {
      result.orvo_transcript.first_block_id = *first;
    }
  }
  result.session = std::move(*loaded);
  // Must follow the move of `loaded`, which would otherwise overwrite the page's blocks.
  result.session.blocks = std::move(page.blocks);
  return std::optional<records::OrvoSessionResult>(std::move(result));
}

Result<records::OrvoBlockPage> orvo_transcript_store_page(SessionStore& store, const std::string& session_id,
                                                          std::optional<int64_t> before,
                                                          const std::optional<std::string>& before_block_id,
                                                          const std::optional<std::string>& around_block_id) {
  TRY_STATUS(session_store::check_store_id(session_id, "session"));
  // A converted transcript is read through the store without taking the writer here. The slower
  // path below is for a session not converted yet; for one that does not exist it finds no rows
  // and gives an empty page, or an error when a block id was named.
  if (TRY(store.read_orvo_transcript_exists(session_id))) {
    return store.read_orvo_block_seq(session_id, before, before_block_id, around_block_id);
  }
  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  TRY_STATUS(orvo_transcript_ensure(conn, session_id));
  return orvo_block_seq_query(conn, session_id, before, before_block_id, around_block_id);
}

Result<std::vector<std::string>> orvo_transcript_store_find(SessionStore& store, const std::string& session_id,
                                                            const std::string& query) {
  TRY_STATUS(session_store::check_store_id(session_id, "session"));
  // The query goes first here, the reverse of this function's own order; both are strings, so a
  // swap would compile.
  return store.read_orvo_session_find(query, session_id);
}

}  // namespace orvex::orvo_transcript
