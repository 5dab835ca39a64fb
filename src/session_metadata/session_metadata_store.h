// Label and notes per conversation, in `session_metadata` of orvex.db.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/session_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::session_metadata {

using records::SessionMetadata;
using records::SessionMetadataUpsert;

inline constexpr size_t kLabelMaxChars = 120;
inline constexpr size_t kNotesMaxBytes = 100000;

// Every row, ordered by session id in byte order.
Result<std::vector<SessionMetadata>> session_metadata_store_list(session_store::SessionStore& store);

// Stores label and notes (or removes the row when both are blank) and
// announces "orvex:session-metadata-changed" after the writer is released.
Result<std::optional<SessionMetadata>> session_metadata_store_upsert(framework::EventEmitter* events,
                                                                     session_store::SessionStore& store,
                                                                     const SessionMetadataUpsert& metadata);

// Removes the conversation's row inside the caller's transaction.
Status session_metadata_store_delete(sqlite::Connection& conn, const std::string& session_id);

}  // namespace orvex::session_metadata
