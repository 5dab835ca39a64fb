// Reminders on saved conversations: `session_reminders` of orvex.db, at most
// one per conversation, pending until the reminder service marks it fired.
// Every body holds the store's writer for its whole database work; a change
// is announced to the windows as "orvex:reminders-changed" (null payload)
// once the writer is released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/reminder_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::reminders {

using records::SessionReminder;

inline constexpr const char* kRemindersChanged = "orvex:reminders-changed";
// The latest due time the front end's dates can hold (100,000,000 days).
inline constexpr std::int64_t kLatestDueAt = 8640000000000000;

// Every reminder whose conversation is stored, earliest due first (then by
// session id), fired ones with their time. A row that does not read is passed
// over with a line on standard error ("Could not read reminder for {id}: ").
Result<std::vector<SessionReminder>> reminders_query_all(sqlite::Connection& conn);

// Sets the due time of every listed conversation (pending again when it had
// fired), all or none; each must be saved with a message from the user and
// not be an inbox question. `events` may be null.
Status reminders_store_set(framework::EventEmitter* events, session_store::SessionStore& store,
                           const std::vector<std::string>& session_ids, std::int64_t due_at);

// Removes the reminders of the listed conversations, all or none; with an
// expected time only those still due then.
Status reminders_store_clear(framework::EventEmitter* events, session_store::SessionStore& store,
                             const std::vector<std::string>& session_ids, std::optional<std::int64_t> expected_due_at);

Result<std::vector<SessionReminder>> reminders_store_list(session_store::SessionStore& store);

}  // namespace orvex::reminders
