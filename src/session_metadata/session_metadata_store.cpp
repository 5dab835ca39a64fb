/*
 * Lists, upserts and deletes the label and notes rows, with reads and writes going through the
 * store's writer connection. An upsert checks and normalises its input before it asks for the
 * writer, then writes or removes the row, reads the stored row back, and emits the change event
 * once with_writer has returned. The delete takes a bare connection, so the upsert can call it
 * while it already holds the writer.
 */
#include "session_metadata/session_metadata_store.h"

#include "common/text.h"
#include "common/unicode.h"
#include "framework/events.h"
#include "session_store/session_store.h"

namespace orvex::session_metadata {

namespace {

// The column order is what session_metadata_from_row reads by index, 0 to 3, so the two must
// change together.
constexpr const char* kSelectMetadata = "SELECT session_id, label, notes, updated_at FROM session_metadata";

Result<SessionMetadata> session_metadata_from_row(const sqlite::Statement& row) {
  SessionMetadata m;
  m.session_id = TRY(row.text(0));
  m.label = TRY(row.text(1));
  m.notes = TRY(row.text(2));
  m.updated_at = TRY(row.integer(3));
  return m;
}

// Counts the bytes that start a character, so a two-byte "é" adds 1: index 0 is a boundary, index
// 1 is not.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) n += is_char_boundary(text, i) ? 1 : 0;
  return n;
}

}  // namespace

Result<std::vector<SessionMetadata>> session_metadata_store_list(session_store::SessionStore& store) {
  return store.with_writer([](sqlite::Connection& conn) -> Result<std::vector<SessionMetadata>> {
    auto stmt = TRY(conn.prepare(std::string(kSelectMetadata) + " ORDER BY session_id"));
    std::vector<SessionMetadata> out;
    while (TRY(stmt.step())) out.push_back(TRY(session_metadata_from_row(stmt)));
    return out;
  });
}

Result<std::optional<SessionMetadata>> session_metadata_store_upsert(framework::EventEmitter* events,
                                                                     session_store::SessionStore& store,
                                                                     const SessionMetadataUpsert& metadata) {
  TRY_STATUS(session_store::check_store_id(metadata.session_id, "session"));
  std::string label = collapse_whitespace(metadata.label);
  // The limit applies to the collapsed label: 120 characters pass, 121 are refused.
  if (char_count(label) > kLabelMaxChars) {
    return make_error("The label is longer than " + std::to_string(kLabelMaxChars) + " characters");
  }
  if (metadata.notes.size() > kNotesMaxBytes) return make_error("The notes are too long");
  auto result = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<std::optional<SessionMetadata>> {
    const int64_t now = session_store::now_ms();
    // The trim serves this test alone; notes that are kept are stored untrimmed. One non-blank
    // field is enough to keep the row.
    if (label.empty() && trim_unicode_space(metadata.notes).empty()) {
      TRY_STATUS(session_metadata_store_delete(conn, metadata.session_id));
      return std::optional<SessionMetadata>();
    }
    TRY_STATUS(conn.execute(
        "INSERT INTO session_metadata (session_id, label, notes, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4)\n"
        "ON CONFLICT(session_id) DO UPDATE SET\n"
        "label = excluded.label,\n"
        "notes = excluded.notes,\n"
        "updated_at = excluded.updated_at",
        metadata.session_id, label, metadata.notes, now));
    auto stmt = TRY(conn.prepare(std::string(kSelectMetadata) + " WHERE session_id = ?1"));
    TRY_STATUS(stmt.bind_all(metadata.session_id));
    if (!TRY(stmt.step())) return std::optional<SessionMetadata>();
    return std::optional<SessionMetadata>(TRY(session_metadata_from_row(stmt)));
  }));
  // An error above has already returned through TRY, so no event follows a failed write, while a
  // removal does announce.
  if (events) events->emit("orvex:session-metadata-changed", "null");
  return result;
}

Status session_metadata_store_delete(sqlite::Connection& conn, const std::string& session_id) {
  return conn.execute("DELETE FROM session_metadata WHERE session_id = ?1", session_id);
}

}  // namespace orvex::session_metadata
