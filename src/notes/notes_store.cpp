/*
 * Turns note upserts, reads and deletes into SQL on the shared notes table. An upsert checks its
 * ids and body size, then opens one transaction in which it refuses a mismatched kind, normalizes
 * the text, looks for the stored row and either inserts or updates. Slugs come from the title and
 * are tested against the whole table, so they must be chosen inside that same transaction. Deletes
 * record the id in a temporary table, which later upserts consult before inserting a note.
 */
#include "notes/notes_store.h"

#include <iostream>

#include "common/text.h"
#include "common/utf8.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "notes/note_images.h"
#include "notes/note_text.h"
#include "session_store/session_store.h"

namespace orvex::notes {

namespace {

// The order is a contract with notes_read_row, which reads these columns by position 0 to 9. A new
// column goes at the end, together with a read there.
constexpr const char* kNoteColumns =
    "id, slug, title, body, source_session_id, source_cwd, tags_json, created_at, updated_at, slug_pending";
constexpr std::size_t kSlugMaxChars = 48;
// Counts the bare slug as the first candidate, so the last numbered one ends in "-1000".
constexpr int kSlugCandidates = 1000;

// Blank text becomes nullopt, so it is stored as NULL and update_note can treat it the same as a
// value that was not sent.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// "untitled", alone or followed by '-' and digits: the placeholder's slug.
bool is_placeholder_slug(std::string_view slug) {
  constexpr std::string_view kBase = "untitled";
  if (slug.substr(0, kBase.size()) != kBase) return false;
  std::string_view rest = slug.substr(kBase.size());
  if (rest.empty()) return true;
  // "untitled-" fails here for want of a digit, while "untitled-2" goes on to the digit check and
  // passes; "untitled-plan" fails in that check.
  if (rest.size() < 2 || rest.front() != '-') return false;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Looks at rows of every content kind, so a note and an artifact never get the same slug from a
// numbered candidate. COUNT yields a row even for an empty table, so the result of the step needs
// no test.
Result<bool> slug_taken(sqlite::Connection& conn, const std::string& slug) {
  auto stmt = TRY(conn.prepare("SELECT COUNT(*) FROM notes WHERE slug = ?1"));
  TRY_STATUS(stmt.bind(1, slug));
  TRY(stmt.step());
  return stmt.raw_integer(0) > 0;
}

// Refuses an id whose row has another content kind or artifact kind.
Status check_kind(sqlite::Connection& conn, const std::string& id, std::string_view kind,
                  const std::optional<std::string>& artifact_kind) {
  auto stmt = TRY(conn.prepare("SELECT content_kind, artifact_kind FROM notes WHERE id = ?1"));
  TRY_STATUS(stmt.bind(1, id));
  // No row means the id is still free, which is fine for either kind.
  if (!TRY(stmt.step())) return ok_status();
  const std::string stored_kind = TRY(stmt.text(0));
  const std::optional<std::string> stored_artifact_kind = TRY(stmt.optional_text(1));
  // The optionals compare by presence as well as text: a stored NULL matches only a nullopt
  // artifact kind, not an empty string.
  if (stored_kind != kind || stored_artifact_kind != artifact_kind) {
    return make_error("Invalid parameter name: Content belongs to a different kind");
  }
  return ok_status();
}

// Expects title, body, tags, source_cwd and updated_at already normalized in `note`, and fills in
// the rest before writing.
Result<NoteRecord> insert_note(sqlite::Connection& conn, const NoteUpsert& upsert, std::string_view kind,
                               const std::optional<std::string>& artifact_kind, NoteRecord note) {
  note.id = upsert.id;
  // Judged from the title as sent, because note.title has already been given its "Untitled"
  // fallback. A user who really types "Untitled" therefore gets a final slug, not a pending one.
  note.slug_pending = trim_unicode_space(upsert.title).empty();
  note.slug = TRY(notes_unique_slug(conn, note.title));
  note.source_session_id = trimmed(upsert.source_session_id);
  note.created_at = note.updated_at;
  TRY_STATUS(conn.execute(
      "INSERT INTO notes (id, slug, title, body, source_session_id, source_cwd, tags_json, created_at, updated_at, "
      "slug_pending, content_kind, artifact_kind) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      note.id, note.slug, note.title, note.body, note.source_session_id, note.source_cwd, tags_to_json(note.tags),
      note.created_at, note.updated_at, note.slug_pending, std::string(kind), artifact_kind));
  return note;
}

Result<NoteRecord> update_note(sqlite::Connection& conn, const NoteUpsert& upsert, const NoteRecord& stored,
                               NoteRecord note) {
  // A tags list that was sent empty clears the tags; only one left out keeps them. This must come
  // before the comparison below, or a left-out list would look like a change.
  if (!upsert.sent.has("tags")) note.tags = stored.tags;
  // Saving the same content again keeps the old time, so the note does not jump to the top of the
  // list. A new source_cwd or slug alone does not count as a change.
  if (note.title == stored.title && note.body == stored.body && note.tags == stored.tags) {
    note.updated_at = stored.updated_at;
  }
  if (!note.source_cwd) note.source_cwd = stored.source_cwd;
  note.slug = stored.slug;
  note.slug_pending = stored.slug_pending;
  // A pending slug is settled once, when the caller asks for it and the title is more than a
  // placeholder. "Untitled 3" slugifies to "untitled-3" and stays pending; "Trip plan" becomes
  // "trip-plan" and is final from then on.
  if (stored.slug_pending && upsert.finalize_slug && !is_placeholder_slug(notes_slugify(note.title))) {
    note.slug = TRY(notes_unique_slug(conn, note.title));
    note.slug_pending = false;
  }
  note.id = stored.id;
  // The session a note came from is fixed at insert; a different one in a later upsert is not
  // stored.
  note.source_session_id = stored.source_session_id;
  note.created_at = stored.created_at;
  // The values bind by position, so the id must stay fifth in the list to match ?5 in the WHERE
  // clause.
  TRY_STATUS(conn.execute(
      "UPDATE notes SET title = ?1, body = ?2, tags_json = ?3, updated_at = ?4, source_cwd = ?6, slug = ?7, "
      "slug_pending = ?8 WHERE id = ?5",
      note.title, note.body, tags_to_json(note.tags), note.updated_at, note.id, note.source_cwd, note.slug,
      note.slug_pending));
  return note;
}

// The notes deleted while the store is open, in a table of the writer's
// own (temporary, so the file's schema does not change): an edit that was
// on its way when its note was deleted must not create the note again.
Status ensure_deleted_ids(sqlite::Connection& conn) {
  return conn.exec("CREATE TEMP TABLE IF NOT EXISTS deleted_note_ids (id TEXT PRIMARY KEY)");
}

Result<bool> was_deleted(sqlite::Connection& conn, const std::string& id) {
  // Preparing the query fails if the table does not exist, which is the case until the first
  // delete or lookup on this connection.
  TRY_STATUS(ensure_deleted_ids(conn));
  auto stmt = TRY(conn.prepare("SELECT COUNT(*) FROM temp.deleted_note_ids WHERE id = ?1"));
  TRY_STATUS(stmt.bind(1, id));
  TRY(stmt.step());
  return stmt.raw_integer(0) > 0;
}

}  // namespace

std::string notes_slugify(std::string_view text) {
  std::string slug;
  bool after_separator = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // At least one byte is consumed each round, so the loop ends even on malformed UTF-8.
    const size_t len = std::max<size_t>(1, utf8_sequence_length(text, i));
    i += len;
    if (len == 1 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      slug += c;
      after_separator = false;
    } else if (len == 1 && c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
      after_separator = false;
    } else {
      // Skipping the dash while the slug is empty drops leading separators, and the flag folds a
      // run into one. "Café 2" gives "caf-2": é adds the dash and the space after it adds nothing.
      if (!slug.empty() && !after_separator) slug += '-';
      after_separator = true;
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

Result<std::string> notes_unique_slug(sqlite::Connection& conn, std::string_view title) {
  // The slug is pure ASCII, so cutting by bytes cannot split a character, but it can end on a
  // dash, which is stripped next. The number is added after the cut, so a result may be longer
  // than 48.
  std::string base = notes_slugify(title).substr(0, kSlugMaxChars);
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = "note";
  for (int n = 1; n <= kSlugCandidates; ++n) {
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    if (!TRY(slug_taken(conn, candidate))) return candidate;
  }
  return base + "-" + std::to_string(session_store::now_ms());
}

Result<NoteRecord> notes_read_row(const sqlite::Statement& row) {
  NoteRecord note;
  note.id = TRY(row.text(0));
  note.slug = TRY(row.text(1));
  note.title = TRY(row.text(2));
  note.body = TRY(row.text(3));
  note.source_session_id = TRY(row.optional_text(4));
  note.source_cwd = TRY(row.optional_text(5));
  auto tags = row.text_view(6);
  // Unreadable tags leave the list empty, whereas a failure in any other column fails the whole
  // row.
  if (tags.ok()) note.tags = tags_from_json(tags.value());
  note.created_at = TRY(row.integer(7));
  note.updated_at = TRY(row.integer(8));
  note.slug_pending = TRY(row.integer(9)) != 0;
  return note;
}

Result<std::optional<NoteRecord>> notes_store_find(sqlite::Connection& conn, std::string_view id,
                                                   std::string_view kind) {
  auto stmt =
      TRY(conn.prepare(std::string("SELECT ") + kNoteColumns + " FROM notes WHERE id = ?1 AND content_kind = ?2"));
  TRY_STATUS(stmt.bind_all(id, kind));
  if (!TRY(stmt.step())) return std::optional<NoteRecord>();
  return std::optional<NoteRecord>(TRY(notes_read_row(stmt)));
}

Result<std::vector<NoteRecord>> notes_store_list(sqlite::Connection& conn) {
  // The id breaks ties between equal times, so the order stays the same from one call to the next.
  auto stmt = TRY(conn.prepare(std::string("SELECT ") + kNoteColumns +
                               " FROM notes WHERE content_kind = ?1 ORDER BY updated_at DESC, id ASC"));
  TRY_STATUS(stmt.bind(1, kNoteKind));
  std::vector<NoteRecord> notes;
  while (TRY(stmt.step())) {
    // Not wrapped in TRY, so one bad row costs only itself; a failing step still ends the whole
    // list with an error.
    auto note = notes_read_row(stmt);
    if (note.ok()) {
      notes.push_back(std::move(note).value());
    } else {
      std::cerr << "Note " << stmt.raw_text(0) << " left out of the list: " << note.error() << std::endl;
    }
  }
  return notes;
}

Result<std::optional<NoteRecord>> notes_store_get(session_store::SessionStore& store, const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, kNoteKind));
  return store.with_writer([&](sqlite::Connection& conn) { return notes_store_find(conn, id, kNoteKind); });
}

Result<NoteRecord> notes_store_upsert_in(sqlite::Connection& conn, const NoteUpsert& upsert, std::string_view kind,
                                         const std::optional<std::string>& artifact_kind) {
  TRY_STATUS(session_store::check_store_id(upsert.id, kind));
  if (upsert.source_session_id && !upsert.source_session_id->empty()) {
    TRY_STATUS(session_store::check_store_id(*upsert.source_session_id, "session"));
  }
  // Measured in bytes on the body as sent, before line breaks are normalized; a body of exactly
  // kBodyMaxBytes passes.
  if (upsert.body.size() > kBodyMaxBytes) return make_error("Content is too large");

  return sqlite::in_transaction(conn, [&]() -> Result<NoteRecord> {
    // Must come before the lookup below, which filters by kind: an id held by another kind would
    // look absent there and go on to the insert.
    TRY_STATUS(check_kind(conn, upsert.id, kind, artifact_kind));
    NoteRecord note;
    note.title = normalize_title(upsert.title, "Untitled");
    note.body = normalize_line_breaks(upsert.body);
    note.tags = normalize_tags(upsert.tags);
    note.source_cwd = trimmed(upsert.source_cwd);
    note.updated_at = session_store::now_ms();
    const std::optional<NoteRecord> stored = TRY(notes_store_find(conn, upsert.id, kind));
    // Only note deletes are recorded, so the check is skipped for artifacts.
    if (!stored && kind == kNoteKind && TRY(was_deleted(conn, upsert.id))) return make_error(std::string(kNoteDeletedMessage));
    if (!stored) return insert_note(conn, upsert, kind, artifact_kind, std::move(note));
    return update_note(conn, upsert, *stored, std::move(note));
  });
}

Result<NoteRecord> notes_store_upsert(session_store::SessionStore& store, const NoteUpsert& upsert,
                                      std::string_view kind, const std::optional<std::string>& artifact_kind) {
  return store.with_writer(
      [&](sqlite::Connection& conn) { return notes_store_upsert_in(conn, upsert, kind, artifact_kind); });
}

Status notes_store_delete(const std::filesystem::path& app_data_dir, session_store::SessionStore& store,
                          const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, kNoteKind));
  const bool keep_folder = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<bool> {
    TRY_STATUS(conn.execute("DELETE FROM notes WHERE id = ?1 AND content_kind = 'note'", id));
    // Read straight after the DELETE, before the INSERT below changes the count. With nothing
    // deleted, the folder is kept and no id is recorded.
    if (conn.changes() == 0) return true;
    TRY_STATUS(ensure_deleted_ids(conn));
    TRY_STATUS(conn.execute("INSERT OR IGNORE INTO temp.deleted_note_ids (id) VALUES (?1)", id));
    auto in_use = asset_id_in_use(conn, id);
    // If the lookup fails, the id counts as in use and the folder stays.
    return in_use.ok() ? in_use.value() : true;
  }));
  remove_unused_asset_folder(app_data_dir, id, keep_folder);
  // Sent for an unknown id too, but not when the database work above failed.
  mobile_tools::mobile_tools_notify_changed("notes");
  return ok_status();
}

}  // namespace orvex::notes
