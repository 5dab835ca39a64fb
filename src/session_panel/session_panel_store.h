// Side-panel data per conversation, in `session_panel` of orvex.db: one
// opaque text document per session id, stored byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/session_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::session_panel {

using records::SessionPanel;
using records::SessionPanelSave;

inline constexpr size_t kSessionPanelMaxBytes = 400000;

// The session's panel row, or nothing.
Result<std::optional<SessionPanel>> session_panel_store_load(sqlite::Connection& conn, const std::string& session_id);

// Checks the id, then reads the row under the writer.
Result<std::optional<SessionPanel>> session_panel_store_get(session_store::SessionStore& store,
                                                            const std::string& session_id);

// Stores the document (or removes the row when it is blank) and announces
// "orvex:session-panel-changed" with the session id after the writer is released.
Result<std::optional<SessionPanel>> session_panel_store_save(framework::EventEmitter* events,
                                                             session_store::SessionStore& store,
                                                             const SessionPanelSave& panel);

// The save's checks and write on a connection the caller holds as the
// writer; the caller announces the change with `session_panel_announce`
// once the writer is released.
Result<std::optional<SessionPanel>> session_panel_store_write(sqlite::Connection& conn, const SessionPanelSave& panel);
// "orvex:session-panel-changed" with the session id, to every window.
void session_panel_announce(framework::EventEmitter* events, const std::string& session_id);

// Removes the conversation's row inside the caller's transaction.
Status session_panel_store_delete(sqlite::Connection& conn, const std::string& session_id);

}  // namespace orvex::session_panel
