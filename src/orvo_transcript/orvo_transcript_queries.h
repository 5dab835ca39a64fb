// Queries of the orvo transcript tables that the session store's search and
// delete run on a connection they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"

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

}  // namespace orvex::orvo_transcript
