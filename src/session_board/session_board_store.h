// The session board store: one card per conversation in
// `session_board_cards` of orvex.db, validated and normalised on the way in,
// the hidden-run marker kept under the store's own control, and cards of
// vanished conversations pruned by the listing. Every body holds the store's
// writer for its whole database work; writes run in "BEGIN IMMEDIATE"
// transactions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/board_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::session_board {

using records::SessionBoardCard;
using records::SessionBoardHideRequest;

inline constexpr std::size_t kCardMaxBytes = 16384;
inline constexpr std::size_t kHideBatchMax = 1000;
// How long a card outlives its conversation, in milliseconds.
inline constexpr std::int64_t kPruneGraceMs = 60000;
inline constexpr const char* kObsoleteReviewReason = "Earlier run has no recorded result; review the session";

// The card checked field by field (the first failure is the message) and
// rewritten: the title's white space collapsed and cut to 200 characters,
// line breaks of the reason made LF, a blank reason or branch dropped.
Result<SessionBoardCard> session_board_normalize_card(SessionBoardCard card);

// The card's JSON text; "Session board card is too large" past 16,384 bytes.
Result<std::string> session_board_encode_card(const SessionBoardCard& card);

// A stored row as a normalised card; a payload that is too large, does not
// read, names another session or breaks a rule fails as a conversion error
// of column 1.
Result<SessionBoardCard> session_board_card_from_row(std::string_view session_id, std::string_view payload_json);

// Every card that reads, newest first (then by session id). A row that does
// not read is passed over with a line on standard error naming its session.
Result<std::vector<SessionBoardCard>> session_board_read_all(sqlite::Connection& conn);

// The card of the session; nothing when there is none, or when its row does
// not read (the line on standard error says so).
Result<std::optional<SessionBoardCard>> session_board_read_one(sqlite::Connection& conn, std::string_view session_id);

// Writes the card whole; the stored card's hidden run is kept (the incoming
// one is never taken). Gives the card as stored.
Result<SessionBoardCard> session_board_store_upsert(session_store::SessionStore& store, SessionBoardCard card);

// Sets (or clears) the hidden run of each card that still describes the named
// run; others are skipped. Gives the whole board.
Result<std::vector<SessionBoardCard>> session_board_store_hide(session_store::SessionStore& store,
                                                               const std::vector<SessionBoardHideRequest>& cards,
                                                               bool hidden);

// Deletes the session's card; a missing one is no error.
Status session_board_store_remove(session_store::SessionStore& store, const std::string& session_id);

// Prunes cards older than a minute whose conversation is gone and blocked
// cards left with the obsolete review reason (no queue, no hidden run), then
// gives the board.
Result<std::vector<SessionBoardCard>> session_board_store_list(session_store::SessionStore& store);

}  // namespace orvex::session_board
