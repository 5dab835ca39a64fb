// The ties between native conversations and the program's sessions, and the
// program's archive flag of a conversation, in `provider_conversation_state`.
// Every body runs under the store's writer lock.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "records/provider_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::provider_sessions {

inline constexpr const char* kInvalidSessionId = "Invalid Orvex session id";
inline constexpr const char* kInvalidFolder = "Invalid native conversation folder";

// Binds the key to a saved session that already continues the conversation
// in the same folder, else to `session_id`; a key bound before keeps its
// session and folder. Gives the id bound afterwards.
Result<std::string> provider_sessions_bind_body(session_store::SessionStore& store, const std::string& key,
                                                const std::string& session_id, const std::string& cwd,
                                                const std::optional<std::string>& account_id);
// Unties the session from every key it is bound to.
Status provider_sessions_unbind_body(session_store::SessionStore& store, const std::string& session_id);
// The key (and folder) bound to the session, or nothing.
Result<std::optional<records::ProviderSessionBinding>> provider_sessions_for_session_body(
    session_store::SessionStore& store, const std::string& session_id);
// Sets the archive flag, making the key's row when it has none.
Status provider_sessions_set_archived_body(session_store::SessionStore& store, const std::string& key, bool archived);

}  // namespace orvex::provider_sessions
