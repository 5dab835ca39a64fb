// The transcript of an orvo's session, kept block by block beside its
// `sessions` row (whose blocks_json stays "[]"): saves of the changed tail,
// the latest page, older pages and the search of the whole transcript.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/control_records.h"
#include "records/orvo_session_result.h"
#include "session_store/session_records.h"
#include "session_store/session_store.h"

namespace orvex::orvo_transcript {

// Moves a session's stored blocks into the transcript tables the first time;
// nothing when the transcript exists or no session row has the id. Runs on
// the writer the caller holds.
Status orvo_transcript_ensure(sqlite::Connection& conn, const std::string& session_id);

// Stores `blocks` after the first `start` stored blocks (which stay), marking
// where turns begin.
Status orvo_transcript_append_blocks(sqlite::Connection& conn, const std::string& session_id, int64_t start,
                                     json::Value blocks);

struct OrvoUpsert {
  session_store::SessionUpsert session;
  std::optional<std::string> after_block_id;
  std::optional<std::string> from_block_id;
  bool blocks_changed = false;
  bool append_only = false;
};

Result<records::SessionSummary> orvo_transcript_store_upsert(session_store::SessionStore& store, OrvoUpsert upsert);
// Nothing when no session row has the id; else the session with its latest page.
Result<std::optional<records::OrvoSessionResult>> orvo_transcript_store_get(session_store::SessionStore& store,
                                                                            const std::string& session_id);
Result<records::OrvoBlockPage> orvo_transcript_store_page(session_store::SessionStore& store,
                                                          const std::string& session_id, std::optional<int64_t> before,
                                                          const std::optional<std::string>& before_block_id,
                                                          const std::optional<std::string>& around_block_id);
Result<std::vector<std::string>> orvo_transcript_store_find(session_store::SessionStore& store,
                                                            const std::string& session_id, const std::string& query);

}  // namespace orvex::orvo_transcript
