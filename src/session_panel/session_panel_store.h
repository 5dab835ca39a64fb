// Side-panel data per conversation, in `session_panel` of orvex.db.
#pragma once

#include <string>

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::session_panel {

// Removes the conversation's row inside the caller's transaction.
Status session_panel_store_delete(sqlite::Connection& conn, const std::string& session_id);

}  // namespace orvex::session_panel
