/*
 * Keeps session board cards as JSON rows in an SQLite table, one row per session. Calls that take
 * input check it before they ask for the store's writer, and then read and change rows through
 * that writer. Writing encodes a card under a byte limit; reading decodes it and runs the same
 * normalisation again, so a stored card that no longer meets the rules does not reach the caller.
 * Such a row is reported and passed over without failing the read. The hidden-run marker survives
 * an upsert and is changed only by the hide call.
 */
#include "session_board/session_board_store.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/codec.h"
#include "notes/note_text.h"
#include "session_store/session_store.h"
#include "tasks/tasks_store.h"

namespace orvex::session_board {

namespace {

using session_store::SessionStore;
using sqlite::Transaction;

constexpr std::size_t kSessionIdMaxBytes = 256;
constexpr std::size_t kRunIdMaxBytes = 512;
constexpr std::size_t kTitleMaxBytes = 4096;
constexpr std::size_t kTitleMaxChars = 200;
constexpr std::size_t kReasonMaxBytes = 8192;
constexpr const char* kTooLarge = "Session board card is too large";
constexpr const char* kSelectAll = "SELECT session_id, payload_json FROM session_board_cards ORDER BY session_id ASC";
constexpr const char* kSelectOne = "SELECT session_id, payload_json FROM session_board_cards WHERE session_id = ?1";
constexpr const char* kDeleteOne = "DELETE FROM session_board_cards WHERE session_id = ?1";

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// A control character other than tab, LF and CR.
bool has_control_chars_beyond_breaks(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // The controls U+0080 to U+009F take two bytes in UTF-8, the first being C2, so both bytes are
    // tested together. At the end of the text substr simply gives the one byte that is left.
    if (tasks::has_control_chars(text.substr(i, c == '\xC2' ? 2 : 1))) return true;
  }
  return false;
}

Status check_run_id(std::string_view id) {
  if (id.size() > kRunIdMaxBytes || is_blank(id) || tasks::has_control_chars(id))
    return make_error("Invalid session board run id");
  return ok_status();
}

Status check_text(std::string_view text, std::size_t limit, std::string_view label) {
  if (text.size() > limit || is_blank(text) || tasks::has_control_chars(text))
    return make_error("Invalid session board " + std::string(label));
  return ok_status();
}

// The checks of a hide request's session id, which are the card's first.
Status check_session_id(std::string_view id) {
  if (id.size() > kSessionIdMaxBytes) return make_error("Invalid session board session id");
  return session_store::check_store_id(id, "session");
}

void report_unreadable(std::string_view session_id, const std::string& error) {
  std::cerr << "Session board card of " << session_id << " left out: " << error << std::endl;
}

// The row at the statement, or nothing (reported) when it does not read.
std::optional<SessionBoardCard> read_row(const sqlite::Statement& row) {
  auto id = row.text_view(0);
  // An error in the id is carried into the payload result, so the id is dereferenced below only
  // when both columns were read.
  auto payload = id.ok() ? row.text_view(1) : Result<std::string_view>(id.error());
  Result<SessionBoardCard> card =
      payload.ok() ? session_board_card_from_row(*id, *payload) : Result<SessionBoardCard>(payload.error());
  if (card.ok()) return std::move(card).value();
  // The raw column is used here because the id itself may be what failed to read.
  report_unreadable(row.raw_text(0), card.error());
  return std::nullopt;
}

Status write_card(sqlite::Connection& conn, const SessionBoardCard& card, bool update_only) {
  // Encoding comes before any SQL, so a card over the size limit fails with its row untouched.
  // With update_only a missing row stays missing; otherwise the row is inserted or its payload
  // replaced.
  std::string json = TRY(session_board_encode_card(card));
  if (update_only) return conn.execute("UPDATE session_board_cards SET payload_json = ?2 WHERE session_id = ?1",
                                       card.session_id, json);
  return conn.execute(
      "INSERT INTO session_board_cards (session_id, payload_json) VALUES (?1, ?2)\n"
      "ON CONFLICT(session_id) DO UPDATE SET payload_json = excluded.payload_json",
      card.session_id, json);
}

// All four conditions must hold. A card with the same reason but with queued work or a hidden run
// stays on the board.
bool is_obsolete_review(const SessionBoardCard& card) {
  return card.status == records::SessionBoardStatus::blocked && card.reason == kObsoleteReviewReason &&
         card.queued_count == 0 && !card.hidden_run_id;
}

}  // namespace

Result<SessionBoardCard> session_board_normalize_card(SessionBoardCard card) {
  TRY_STATUS(check_session_id(card.session_id));
  TRY_STATUS(check_run_id(card.run_id));
  // Tabs and line breaks pass because the next step collapses white space. The byte limit comes
  // first, so that rewriting handles at most 4,096 bytes.
  if (card.title.size() > kTitleMaxBytes || has_control_chars_beyond_breaks(card.title))
    return make_error("Invalid session board title");
  // Trimming comes after the cut because the cut can leave a space at the end: if character 200 is
  // a space, the stored title has 199 characters.
  card.title = std::string(trim_unicode_space(first_chars(collapse_whitespace(card.title), kTitleMaxChars)));
  if (card.title.empty()) return make_error("Session board title must not be empty");
  TRY_STATUS(check_text(card.cwd, 4096, "working directory"));
  TRY_STATUS(check_text(card.harness, 128, "harness"));
  TRY_STATUS(check_text(card.model, 512, "model"));
  if (card.reason) {
    if (card.reason->size() > kReasonMaxBytes || has_control_chars_beyond_breaks(*card.reason))
      return make_error("Invalid session board reason");
    card.reason = notes::normalize_line_breaks(*card.reason);
    if (is_blank(*card.reason)) card.reason.reset();
  }
  if (card.branch) {
    // A blank branch counts as absent, whereas a blank working directory, harness or model is an
    // error.
    if (is_blank(*card.branch)) card.branch.reset();
    else TRY_STATUS(check_text(*card.branch, 512, "branch"));
  }
  if (card.updated_at < 0) return make_error("Invalid session board timestamp");
  if (card.hidden_run_id) TRY_STATUS(check_run_id(*card.hidden_run_id));
  // The text is thrown away; only the size check matters. Fields within their own limits can still
  // be too large together, since a line feed in the reason takes two bytes once escaped in JSON.
  TRY_STATUS(session_board_encode_card(card));
  return card;
}

Result<std::string> session_board_encode_card(const SessionBoardCard& card) {
  std::string json = TRY(json::to_json(card));
  if (json.size() > kCardMaxBytes) return make_error(kTooLarge);
  return json;
}

Result<SessionBoardCard> session_board_card_from_row(std::string_view session_id, std::string_view payload_json) {
  auto fail = [](std::string message) { return make_error(sqlite::conversion_error(SQLITE_TEXT, 1, message)); };
  if (payload_json.size() > kCardMaxBytes) return fail(kTooLarge);
  Result<SessionBoardCard> card = json::from_json<SessionBoardCard>(payload_json);
  if (!card.ok()) return fail("Invalid session board card JSON: " + card.error());
  // The id is held both in the key column and inside the JSON. A mismatch is refused so that a
  // card is not shown or changed under another session's key.
  if (card->session_id != session_id) return fail("Session board row id does not match its payload");
  Result<SessionBoardCard> normalized = session_board_normalize_card(std::move(card).value());
  if (!normalized.ok()) return fail(normalized.error());
  return normalized;
}

Result<std::vector<SessionBoardCard>> session_board_read_all(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare(kSelectAll));
  std::vector<SessionBoardCard> cards;
  while (TRY(stmt.step()))
    if (auto card = read_row(stmt)) cards.push_back(std::move(*card));
  // The query orders by session id and the stable sort keeps that order for equal times: a at 5, b
  // at 9 and c at 5 come out as b, a, c.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const SessionBoardCard& a, const SessionBoardCard& b) { return a.updated_at > b.updated_at; });
  return cards;
}

Result<std::optional<SessionBoardCard>> session_board_read_one(sqlite::Connection& conn, std::string_view session_id) {
  auto stmt = TRY(conn.prepare(kSelectOne));
  TRY_STATUS(stmt.bind(1, session_id));
  if (!TRY(stmt.step())) return std::optional<SessionBoardCard>();
  return read_row(stmt);
}

Result<SessionBoardCard> session_board_store_upsert(SessionStore& store, SessionBoardCard card) {
  card = TRY(session_board_normalize_card(std::move(card)));
  return store.with_writer([&](sqlite::Connection& conn) -> Result<SessionBoardCard> {
    return sqlite::in_transaction(
        conn,
        [&]() -> Result<SessionBoardCard> {
          // The stored marker is read in the same immediate transaction as the write, so no other
          // writer can change it in between.
          std::optional<SessionBoardCard> stored = TRY(session_board_read_one(conn, card.session_id));
          // A new card, or one whose stored row does not read, starts with no hidden run. The
          // marker is kept even when run_id changes. Since it may differ from the one measured
          // during normalisation, write_card checks the size again.
          card.hidden_run_id = stored ? stored->hidden_run_id : std::nullopt;
          TRY_STATUS(write_card(conn, card, false));
          return card;
        },
        Transaction::Mode::Immediate);
  });
}

Result<std::vector<SessionBoardCard>> session_board_store_hide(SessionStore& store,
                                                               const std::vector<SessionBoardHideRequest>& cards,
                                                               bool hidden) {
  if (cards.size() > kHideBatchMax)
    return make_error("Session board hide batch exceeds " + std::to_string(kHideBatchMax) + " cards");
  // The whole batch is checked before the database is touched, so one bad or repeated id means no
  // card changes. The set holds views into the request strings, which outlive it.
  std::set<std::string_view> seen;
  for (const SessionBoardHideRequest& request : cards) {
    TRY_STATUS(check_session_id(request.session_id));
    TRY_STATUS(check_run_id(request.run_id));
    if (!seen.insert(request.session_id).second)
      return make_error("Session board hide batch contains a duplicate session id");
  }
  return store.with_writer([&](sqlite::Connection& conn) -> Result<std::vector<SessionBoardCard>> {
    return sqlite::in_transaction(
        conn,
        [&]() -> Result<std::vector<SessionBoardCard>> {
          for (const SessionBoardHideRequest& request : cards) {
            std::optional<SessionBoardCard> card = TRY(session_board_read_one(conn, request.session_id));
            // The board may have moved on to a newer run since the request was made; hiding the
            // old run must not hide the new one.
            if (!card || card->run_id != request.run_id) continue;
            card->hidden_run_id = hidden ? std::optional<std::string>(request.run_id) : std::nullopt;
            TRY_STATUS(write_card(conn, *card, true));
          }
          return session_board_read_all(conn);
        },
        Transaction::Mode::Immediate);
  });
}

Status session_board_store_remove(SessionStore& store, const std::string& session_id) {
  TRY_STATUS(session_store::check_store_id(session_id, "session"));
  return store.with_writer([&](sqlite::Connection& conn) { return conn.execute(kDeleteOne, session_id); });
}

Result<std::vector<SessionBoardCard>> session_board_store_list(SessionStore& store) {
  return store.with_writer([&](sqlite::Connection& conn) -> Result<std::vector<SessionBoardCard>> {
    // With the time at 1,000,000 the cutoff is 940,000: a card updated at 940,001 is left alone,
    // while one at 940,000 is checked for its conversation.
    const std::int64_t cutoff = session_store::now_ms() - kPruneGraceMs;
    // Each prune statement commits on its own, before the transaction.
    for (const SessionBoardCard& card : TRY(session_board_read_all(conn))) {
      if (card.updated_at > cutoff) continue;
      auto exists = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM sessions WHERE id = ?1)"));
      TRY_STATUS(exists.bind(1, card.session_id));
      // EXISTS gives 1 or 0, so a card goes only when the query ran and found no conversation. A
      // failed query ends the call and is not taken as a missing conversation.
      if (TRY(exists.step()) && TRY(exists.integer(0)) == 0) TRY_STATUS(conn.execute(kDeleteOne, card.session_id));
    }
    // The board is read afresh because the first pass may have deleted cards. The last read shares
    // this transaction, so the result reflects these deletions too.
    return sqlite::in_transaction(
        conn,
        [&]() -> Result<std::vector<SessionBoardCard>> {
          for (const SessionBoardCard& card : TRY(session_board_read_all(conn)))
            if (is_obsolete_review(card)) TRY_STATUS(conn.execute(kDeleteOne, card.session_id));
          return session_board_read_all(conn);
        },
        Transaction::Mode::Immediate);
  });
}

}  // namespace orvex::session_board
