/*
 * Keeps artifacts as rows of the notes table and cleans up the cards that point to them. Reads
 * share one column list and one row decoder, and each filters on the content kind, so the id of an
 * ordinary note finds nothing. Creating and revising is left to the note store, whose record is
 * turned back into an artifact. Deleting is done here in SQL: the row and the cards in both block
 * tables go in one transaction, and the event follows only after it has succeeded.
 */
#include "artifacts/artifacts_store.h"

#include "framework/events.h"
#include "json/writer.h"
#include "notes/notes_store.h"
#include "session_store/session_store.h"

namespace orvex::artifacts {

namespace {

// artifact_from_row reads these columns by position, so a change in their order must be made there
// too.
constexpr const char* kArtifactSelect =
    "SELECT id, artifact_kind, title, body, source_session_id, source_cwd, created_at, updated_at FROM notes ";

const char* kind_text(ArtifactKind kind) { return kind == ArtifactKind::html ? "html" : "document"; }

Result<ArtifactRecord> artifact_from_row(const sqlite::Statement& row) {
  ArtifactRecord record;
  record.id = TRY(row.text(0));
  // The kind may be null in the table; a null equals neither text and ends in the error below.
  const std::optional<std::string> kind = TRY(row.optional_text(1));
  if (kind == "html") {
    record.kind = ArtifactKind::html;
  } else if (kind == "document") {
    record.kind = ArtifactKind::document;
  } else {
    return make_error("Invalid parameter name: Unsupported artifact kind");
  }
  record.title = TRY(row.text(2));
  record.body = TRY(row.text(3));
  record.source_session_id = TRY(row.optional_text(4));
  record.source_cwd = TRY(row.optional_text(5));
  record.created_at = TRY(row.integer(6));
  record.updated_at = TRY(row.integer(7));
  return record;
}

// The cards of one block's "artifactCards" list, written as a JSON array
// without the cards of ?1. A card that is not an object, or has no "id",
// has no id equal to ?1 either and goes too.
std::string kept_cards(const char* list) {
  // For a card without an id the CASE or json_extract gives NULL, and NULL != ?1 is not true, so
  // WHERE drops it. The inner json() keeps each card an object instead of a quoted string, and the
  // outer one does the same for the whole array when json_set stores it. Deleting "a" from cards
  // "a" and "b" leaves an array with "b" alone.
  return std::string("json((SELECT json_group_array(json(card.value)) FROM json_each(") + list +
         ", '$.artifactCards') AS card WHERE CASE WHEN card.type = 'object' THEN json_extract(card.value, "
         "'$.id') END != ?1))";
}

// Whether the block list holds a card of ?1.
std::string names_card(const char* list) {
  // Used as a filter so that rows without the card are not rewritten. `list` is pasted in as SQL
  // text and must be an expression from this code; the id itself is bound as ?1.
  return std::string("EXISTS (SELECT 1 FROM json_each(") + list +
         ", '$.artifactCards') AS card WHERE card.type = 'object' AND json_extract(card.value, '$.id') = ?1)";
}

// Only rows whose text holds the key are parsed at all; a row that is not
// valid JSON is left as it is rather than failing the whole delete.
const std::string kStripOrvoBlocks =
    "UPDATE orvo_blocks SET block_json = json_set(block_json, '$.artifactCards', " + kept_cards("block_json") +
    ") WHERE instr(block_json, '\"artifactCards\"') > 0 AND json_valid(block_json) AND "
    "json_type(block_json, '$.artifactCards') = 'array' AND " +
    names_card("block_json");

// Every block of the list is written back as it was, but for the card lists;
// the CASE keeps texts, booleans and null as what they were.
const std::string kStripSessionBlocks =
    "UPDATE sessions SET blocks_json = (SELECT json_group_array(CASE "
    "WHEN block.type = 'object' AND json_type(block.value, '$.artifactCards') = 'array' "
    "THEN json_set(block.value, '$.artifactCards', " + kept_cards("block.value") + ") "
    "WHEN block.type = 'text' THEN json_quote(block.value) "
    "WHEN block.type IN ('true', 'false', 'null') THEN json(block.type) "
    "ELSE json(block.value) END) FROM json_each(sessions.blocks_json) AS block) "
    "WHERE instr(blocks_json, '\"artifactCards\"') > 0 AND json_valid(blocks_json) AND "
    "json_type(blocks_json) = 'array' AND EXISTS (SELECT 1 FROM json_each(sessions.blocks_json) AS block WHERE "
    "block.type = 'object' AND json_type(block.value, '$.artifactCards') = 'array' AND " +
    names_card("block.value") + ")";

}  // namespace

Result<std::optional<ArtifactRecord>> artifacts_store_read(sqlite::Connection& conn, std::string_view id) {
  // The id is not checked here, but it is bound as a parameter and so cannot alter the statement.
  auto stmt = TRY(conn.prepare(std::string(kArtifactSelect) + "WHERE id = ?1 AND content_kind = 'artifact'"));
  TRY_STATUS(stmt.bind(1, id));
  if (!TRY(stmt.step())) return std::optional<ArtifactRecord>();
  return std::optional<ArtifactRecord>(TRY(artifact_from_row(stmt)));
}

Result<std::vector<ArtifactRecord>> artifacts_store_list(session_store::SessionStore& store) {
  // The writer is held until the last row is decoded. The id breaks ties between equal update
  // times, which keeps the order stable between calls.
  return store.with_writer([](sqlite::Connection& conn) -> Result<std::vector<ArtifactRecord>> {
    auto stmt = TRY(conn.prepare(std::string(kArtifactSelect) +
                                 "WHERE content_kind = 'artifact' ORDER BY updated_at DESC, id ASC"));
    std::vector<ArtifactRecord> list;
    while (TRY(stmt.step())) list.push_back(TRY(artifact_from_row(stmt)));
    return list;
  });
}

Result<std::optional<ArtifactRecord>> artifacts_store_get(session_store::SessionStore& store, const std::string& id) {
  // Checked before the writer is taken, so a malformed id does not wait for the database.
  TRY_STATUS(session_store::check_store_id(id, notes::kArtifactKind));
  return store.with_writer([&](sqlite::Connection& conn) { return artifacts_store_read(conn, id); });
}

Result<ArtifactRecord> artifacts_store_upsert(session_store::SessionStore& store, const ArtifactUpsert& upsert) {
  records::NoteUpsert note;
  note.id = upsert.id;
  note.title = upsert.title;
  note.body = upsert.body;
  note.source_session_id = upsert.source_session_id;
  note.source_cwd = upsert.source_cwd;
  note.finalize_slug = false;
  // The kind travels as the text that artifact_from_row accepts, so kind_text and that function
  // must agree on every kind.
  const records::NoteRecord stored =
      TRY(notes::notes_store_upsert(store, note, notes::kArtifactKind, std::string(kind_text(upsert.kind))));
  ArtifactRecord record;
  record.id = stored.id;
  record.kind = upsert.kind;
  record.title = stored.title;
  record.body = stored.body;
  record.source_session_id = stored.source_session_id;
  record.source_cwd = stored.source_cwd;
  record.created_at = stored.created_at;
  record.updated_at = stored.updated_at;
  return record;
}

Status artifacts_store_delete(framework::EventEmitter* events, session_store::SessionStore& store,
                              const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, notes::kArtifactKind));
  // An error from any of the three statements leaves through TRY_STATUS and undoes them all, so no
  // transcript loses a card while its artifact stays.
  TRY_STATUS(store.with_writer([&](sqlite::Connection& conn) -> Status {
    return sqlite::in_transaction(conn, [&]() -> Status {
      // Matching no row is not an error, so cards left over from an artifact that is already gone
      // are still removed.
      TRY_STATUS(conn.execute("DELETE FROM notes WHERE id = ?1 AND content_kind = 'artifact'", id));
      TRY_STATUS(conn.execute(kStripOrvoBlocks, id));
      TRY_STATUS(conn.execute(kStripSessionBlocks, id));
      return ok_status();
    });
  }));
  // Reached only after the transaction has succeeded and with_writer has returned, so a listener
  // that reads the store again sees the deletion.
  if (events) {
    std::string payload;
    // The payload must be JSON, so the id abc is sent as "abc" with its quotes.
    json::append_quoted(payload, id);
    events->emit(kArtifactDeletedEvent, std::move(payload));
  }
  return ok_status();
}

}  // namespace orvex::artifacts
