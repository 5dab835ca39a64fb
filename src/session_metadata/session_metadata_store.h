// Label and notes per conversation, in `session_metadata` of orvex.db.
#pragma once

#include <string>

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::session_metadata {

// Removes the conversation's row inside the caller's transaction.
Status session_metadata_store_delete(sqlite::Connection& conn, const std::string& session_id);

}  // namespace orvex::session_metadata
