// The note store: notes in `notes` of orvex.db, a table shared with the
// artifacts. It lists, reads and deletes notes; its upsert writes rows of both
// kinds, so one set of id and slug rules governs the whole table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/note_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::notes {

using records::NoteRecord;
using records::NoteUpsert;

inline constexpr const char* kNoteKind = "note";
inline constexpr const char* kArtifactKind = "artifact";

// ASCII letters (lower-cased) and digits kept; every run of other characters
// becomes one '-' between them. "Hello, World!" gives "hello-world".
std::string notes_slugify(std::string_view text);

// The title's slug cut to 48 characters ("note" when empty), made unique over
// the whole table with "-2" to "-1000", then with the time in milliseconds.
Result<std::string> notes_unique_slug(sqlite::Connection& conn, std::string_view title);

// Reads a row of id, slug, title, body, source_session_id, source_cwd,
// tags_json, created_at, updated_at, slug_pending (tags that do not read are
// no tags).
Result<NoteRecord> notes_read_row(const sqlite::Statement& row);

// The row of that id and content kind, or nothing.
Result<std::optional<NoteRecord>> notes_store_find(sqlite::Connection& conn, std::string_view id,
                                                   std::string_view kind);

// Every note (never an artifact), newest change first, then by id. A row that
// does not read is passed over with a line on standard error naming its id.
Result<std::vector<NoteRecord>> notes_store_list(sqlite::Connection& conn);

// Checks the id ("Invalid note id"), then reads the note under the writer;
// an artifact's id gives nothing.
Result<std::optional<NoteRecord>> notes_store_get(session_store::SessionStore& store, const std::string& id);

// What an upsert of a note deleted since the store opened answers.
inline constexpr std::string_view kNoteDeletedMessage = "This note was deleted";

// Inserts or updates a row of content kind `kind` ("note" or "artifact") and
// `artifact_kind`. An id that belongs to another kind is refused, and so is a
// note deleted since the store opened (an edit that arrives after its
// note's delete does not bring the note back). On an
// update the tags left out keep the stored ones, and a final slug never
// changes. Sends no signal: callers do.
Result<NoteRecord> notes_store_upsert(session_store::SessionStore& store, const NoteUpsert& upsert,
                                      std::string_view kind, const std::optional<std::string>& artifact_kind);

// The same upsert on a connection the caller holds as the writer, so a
// caller can read, decide and write without another write landing between.
Result<NoteRecord> notes_store_upsert_in(sqlite::Connection& conn, const NoteUpsert& upsert, std::string_view kind,
                                         const std::optional<std::string>& artifact_kind);

// Deletes the note (never an artifact), removes its image folder when the
// delete removed a row and no task or note still holds the id, and signals
// "notes.changed". Unknown ids succeed.
Status notes_store_delete(const std::filesystem::path& app_data_dir, session_store::SessionStore& store,
                          const std::string& id);

}  // namespace orvex::notes
