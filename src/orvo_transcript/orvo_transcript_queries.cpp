/*
 * Reads transcripts stored as numbered block rows, with a second table that holds the positions
 * where turns start. Paging first picks turn starts below an upper bound and then fetches the
 * blocks from the oldest chosen start up to that bound, so a page begins at a turn start. Block
 * ids are turned into positions before any range is read. The functions run on the caller's
 * connection and take no lock or transaction themselves.
 */
#include "orvo_transcript/orvo_transcript_queries.h"

#include <limits>

#include "common/text.h"
#include "common/unicode.h"
#include "json/reader.h"

namespace orvex::orvo_transcript {

// The row in orvo_transcripts is the marker, so a transcript without any blocks still counts.
// SELECT EXISTS yields exactly one row, which is why the result of the step is not looked at.
Result<bool> orvo_transcript_exists_query(sqlite::Connection& conn, const std::string& session_id) {
  auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM orvo_transcripts WHERE session_id = ?1)"));
  TRY_STATUS(stmt.bind(1, session_id));
  TRY(stmt.step());
  return stmt.raw_integer(0) != 0;
}

// The needle is used as given, so the caller must lower-case it to match the stored text. instr
// compares literally: "%" and "_" are no wildcards as they would be with LIKE.
Result<json::Value> orvo_transcript_search_query(sqlite::Connection& conn, const std::string& session_id,
                                                 const std::string& needle, int64_t limit) {
  auto stmt = TRY(conn.prepare(
      "SELECT block_json FROM orvo_blocks WHERE session_id = ?1 AND instr(search_text, ?2) > 0 ORDER BY seq LIMIT ?3"));
  TRY_STATUS(stmt.bind_all(session_id, needle, limit));
  json::Array blocks;
  while (TRY(stmt.step())) {
    auto block = json::parse(TRY(stmt.text_view(0)));
    // One block that does not parse fails the whole search instead of being skipped.
    if (!block.ok()) return make_error("Invalid orvo block JSON: " + block.error());
    blocks.push_back(std::move(block).value());
  }
  return json::Value(std::move(blocks));
}

Result<std::vector<std::string>> orvo_transcript_image_paths_query(sqlite::Connection& conn,
                                                                   const std::string& session_id) {
  // The json_type test drops image blocks whose path is absent, null or not a string, so the loop
  // reads nothing but text.
  auto stmt = TRY(conn.prepare(
      "SELECT json_extract(block_json, '$.image.path') FROM orvo_blocks WHERE session_id = ?1 "
      "AND json_extract(block_json, '$.role') = 'image' AND json_type(block_json, '$.image.path') = 'text'"));
  TRY_STATUS(stmt.bind(1, session_id));
  std::vector<std::string> paths;
  while (TRY(stmt.step())) paths.push_back(TRY(stmt.text(0)));
  return paths;
}

Result<std::vector<std::string>> orvo_block_find_query(sqlite::Connection& conn, const std::string& query,
                                                       const std::string& session_id) {
  auto stmt = TRY(conn.prepare(
      "SELECT block_id FROM orvo_blocks WHERE session_id = ?1 AND instr(search_text, ?2) > 0 ORDER BY seq LIMIT 1000"));
  // Uses the same unicode_lower as the stored search text; the two must stay in step or matches
  // are lost.
  std::string needle = unicode_lower(trim_unicode_space(query));
  std::vector<std::string> ids;
  // instr finds an empty needle in any text, so without this a blank query would match every
  // block.
  if (needle.empty()) return ids;
  TRY_STATUS(stmt.bind_all(session_id, needle));
  while (TRY(stmt.step())) ids.push_back(TRY(stmt.text(0)));
  return ids;
}

Result<int64_t> orvo_block_position(sqlite::Connection& conn, const std::string& session_id,
                                    const std::string& block_id) {
  auto stmt = TRY(conn.prepare("SELECT seq FROM orvo_blocks WHERE session_id = ?1 AND block_id = ?2"));
  TRY_STATUS(stmt.bind_all(session_id, block_id));
  if (!TRY(stmt.step())) return make_error(sqlite::kQueryReturnedNoRows);
  return TRY(stmt.integer(0));
}

// Example with 12 turns of 5 blocks, starting at 1, 6, up to 56: without a bound, the 11 newest
// starts are 56 down to 6, the tenth is 11, and the page holds blocks 11 to 60 with `before` = 11.
// Asking again with 11 finds the starts 6 and 1, gives blocks 1 to 10 and leaves `before` unset.
Result<records::OrvoBlockPage> orvo_transcript_read_page(sqlite::Connection& conn, const std::string& session_id,
                                                         std::optional<int64_t> before,
                                                         const std::optional<std::string>& around_block_id) {
  constexpr int64_t kNoBound = std::numeric_limits<int64_t>::max();
  int64_t bound = before.value_or(kNoBound);
  if (around_block_id) {
    int64_t position = TRY(orvo_block_position(conn, session_id, *around_block_id));
    // The bound is the start of the next turn, so the block's own turn is included whole: with
    // turns at 11 and 16, block 13 gives 16. In the last turn there is no next start and the page
    // is open-ended.
    auto next = TRY(conn.prepare("SELECT seq FROM orvo_turns WHERE session_id = ?1 AND seq > ?2 ORDER BY seq LIMIT 1"));
    TRY_STATUS(next.bind_all(session_id, position));
    bound = TRY(next.step()) ? TRY(next.integer(0)) : kNoBound;
  }

  std::vector<int64_t> starts;
  {
    auto stmt = TRY(conn.prepare(
        "SELECT seq FROM orvo_turns WHERE session_id = ?1 AND seq < ?2 ORDER BY seq DESC LIMIT ?3"));
    // One start more than a page holds, to learn whether older turns exist without a second query.
    TRY_STATUS(stmt.bind_all(session_id, bound, kOrvoPageTurns + 1));
    while (TRY(stmt.step())) starts.push_back(TRY(stmt.integer(0)));
  }
  records::OrvoBlockPage page;
  int64_t start = bound;
  // Starts run from newest to oldest, so the last one within the page limit is the page's lower
  // edge.
  if (!starts.empty()) start = starts[std::min<size_t>(starts.size(), kOrvoPageTurns) - 1];
  if (!starts.empty()) {
    auto stmt = TRY(conn.prepare(
        "SELECT block_json FROM orvo_blocks WHERE session_id = ?1 AND seq >= ?2 AND seq < ?3 ORDER BY seq"));
    TRY_STATUS(stmt.bind_all(session_id, start, bound));
    json::Array& blocks = page.blocks.as_array();
    while (TRY(stmt.step())) {
      auto block = json::parse(TRY(stmt.text_view(0)));
      if (!block.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 0, block.error()));
      blocks.push_back(std::move(block).value());
    }
  }
  {
    auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM orvo_blocks WHERE session_id = ?1 AND seq >= ?2)"));
    TRY_STATUS(stmt.bind_all(session_id, bound));
    TRY(stmt.step());
    page.has_newer = stmt.raw_integer(0) != 0;
  }
  // Set just when the extra start was found; passing it back as `before` continues right below
  // this page, as the bound is exclusive.
  if (starts.size() > static_cast<size_t>(kOrvoPageTurns)) page.before = start;
  return page;
}

Result<records::OrvoBlockPage> orvo_block_seq_query(sqlite::Connection& conn, const std::string& session_id,
                                                    std::optional<int64_t> before,
                                                    const std::optional<std::string>& before_block_id,
                                                    const std::optional<std::string>& around_block_id) {
  // Looked up even when `around_block_id` then overrides it, so an unknown id here fails the call
  // either way. A block inside a turn cuts that turn: with a turn starting at 11, block 13 ends
  // the page at 12.
  if (before_block_id) before = TRY(orvo_block_position(conn, session_id, *before_block_id));
  return orvo_transcript_read_page(conn, session_id, before, around_block_id);
}

}  // namespace orvex::orvo_transcript
