// The artifact store: agents' documents and HTML pages, kept as rows of
// `notes` in orvex.db with content kind 'artifact'. Writes go through the
// note store's upsert, so one set of id, size and title rules holds for the
// whole table; a delete also takes the artifact's cards out of every stored
// transcript, in the same transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/note_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::artifacts {

using records::ArtifactKind;
using records::ArtifactRecord;
using records::ArtifactUpsert;

// Sent to every window after a delete, with the id as a JSON string.
inline constexpr const char* kArtifactDeletedEvent = "orvex:artifact-deleted";

// One artifact on a connection the caller has locked; the id is not checked.
// Nothing when no artifact has that id.
Result<std::optional<ArtifactRecord>> artifacts_store_read(sqlite::Connection& conn, std::string_view id);

// Every artifact, newest change first, then by id. A row of an unknown kind
// fails the whole list.
Result<std::vector<ArtifactRecord>> artifacts_store_list(session_store::SessionStore& store);

// Checks the id ("Invalid artifact id": non-empty ASCII letters, digits, "-"
// and "_"), then reads the artifact under the writer.
Result<std::optional<ArtifactRecord>> artifacts_store_get(session_store::SessionStore& store, const std::string& id);

// Creates or revises an artifact. A revision keeps its kind, creation time
// and source conversation.
Result<ArtifactRecord> artifacts_store_upsert(session_store::SessionStore& store, const ArtifactUpsert& upsert);

// Removes the artifact and, in the same transaction, every card naming it
// from conversations' and orvos' stored blocks; then sends
// kArtifactDeletedEvent (also for an id without a row). On failure nothing
// changes and nothing is sent. `events` may be null.
Status artifacts_store_delete(framework::EventEmitter* events, session_store::SessionStore& store,
                              const std::string& id);

}  // namespace orvex::artifacts
