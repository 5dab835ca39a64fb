// Queries of the orvo transcript tables that the session store's search and
// delete run on a connection they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"
#include "records/control_records.h"

namespace orvex::orvo_transcript {

// Whether the session has an orvo transcript.
Result<bool> orvo_transcript_exists_query(sqlite::Connection& conn, const std::string& session_id);

// The transcript's blocks whose stored (lower-case) search text contains the
// needle, in transcript order, at most `limit`.
Result<json::Value> orvo_transcript_search_query(sqlite::Connection& conn, const std::string& session_id,
                                                    const std::string& needle, int64_t limit);

// The `image.path` texts of the transcript's image blocks, in row order.
Result<std::vector<std::string>> orvo_transcript_image_paths_query(sqlite::Connection& conn,
                                                                   const std::string& session_id);

// The ids of the blocks whose search text contains the query (trimmed and
// lower-cased), in transcript order, at most 1000; none for a blank query.
Result<std::vector<std::string>> orvo_block_find_query(sqlite::Connection& conn, const std::string& query,
                                                       const std::string& session_id);

// Turns a page starts at most.
inline constexpr int64_t kOrvoPageTurns = 10;

// The ten newest turns that start before `before` (all of them without it),
// or, with `around_block_id`, the ten that end with that block's turn.
Result<records::OrvoBlockPage> orvo_transcript_read_page(sqlite::Connection& conn, const std::string& session_id,
                                                         std::optional<int64_t> before,
                                                         const std::optional<std::string>& around_block_id);

// The page read after `before_block_id`, when given, is turned into `before`
// (its position wins over a given `before`); "Query returned no rows" when a
// named block is not in the transcript.
Result<records::OrvoBlockPage> orvo_block_seq_query(sqlite::Connection& conn, const std::string& session_id,
                                                    std::optional<int64_t> before,
                                                    const std::optional<std::string>& before_block_id,
                                                    const std::optional<std::string>& around_block_id);

// The position of a stored block; "Query returned no rows" when none has the id.
Result<int64_t> orvo_block_position(sqlite::Connection& conn, const std::string& session_id,
                                    const std::string& block_id);

}  // namespace orvex::orvo_transcript
