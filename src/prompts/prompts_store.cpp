/*
 * Reads and writes the saved prompts through the session store's writer. Ids and prompt contents
 * are checked before the writer is requested, so bad input never reaches the database. The list
 * and the save share one column list and one row reader, which must stay in step. Save and delete
 * emit the change event only after their database work has succeeded.
 */
#include "prompts/prompts_store.h"

#include <iostream>

#include "common/text.h"
#include "framework/events.h"
#include "session_store/session_store.h"

namespace orvex::prompts {

namespace {

using session_store::SessionStore;

// The column order is fixed by read_saved_prompt_row, which reads by index 0 to 7. The closing
// newline lets callers append a WHERE or ORDER BY clause directly.
constexpr std::string_view kSelect =
    "SELECT id, title, body, pinned, use_count, last_used_at, created_at, updated_at\n"
    "FROM saved_prompts\n";

Result<SavedPrompt> read_saved_prompt_row(const sqlite::Statement& row) {
  SavedPrompt p;
  p.id = TRY(row.text(0));
  p.title = TRY(row.text(1));
  p.body = TRY(row.text(2));
  p.pinned = TRY(row.integer(3)) != 0;
  p.use_count = TRY(row.integer(4));
  // NULL is a valid value here, for a prompt that has not been used yet.
  p.last_used_at = TRY(row.optional_integer(5));
  p.created_at = TRY(row.integer(6));
  p.updated_at = TRY(row.integer(7));
  return p;
}

void announce(framework::EventEmitter* events) {
  if (events) events->emit(kPromptsChanged, "null");
}

// The first failed check decides the message. Limits are inclusive: a body of 100,000 bytes passes
// and one of 100,001 does not. The body is measured in bytes but the title in characters.
Status check_prompt(const SavedPromptUpsert& prompt) {
  TRY_STATUS(session_store::check_store_id(prompt.id, "prompt"));
  if (trim_unicode_space(prompt.body).empty()) return make_error("A prompt needs some text");
  if (prompt.body.size() > kPromptBodyMaxBytes) return make_error("Prompt is too long");
  if (char_count(prompt.title) > kPromptTitleMaxChars) return make_error("Prompt title is too long");
  return ok_status();
}

}  // namespace

Result<std::vector<SavedPrompt>> prompts_store_list(SessionStore& store) {
  return store.with_writer([](sqlite::Connection& conn) -> Result<std::vector<SavedPrompt>> {
    // A pinned prompt with no uses comes before an unpinned one with fifty. A missing last use
    // counts as 0 and so sorts last among equals, and the id settles remaining ties to keep the
    // order stable.
    auto stmt = TRY(conn.prepare(std::string(kSelect) +
                                 "ORDER BY pinned DESC, use_count DESC,\n"
                                 "COALESCE(last_used_at, 0) DESC, updated_at DESC, id"));
    std::vector<SavedPrompt> out;
    // A failed step ends the whole listing with an error, unlike a row that merely does not read.
    while (TRY(stmt.step())) {
      Result<SavedPrompt> p = read_saved_prompt_row(stmt);
      if (p.ok()) out.push_back(std::move(p).value());
      else std::cerr << "Could not read saved prompt " << stmt.raw_text(0) << ": " << p.error() << std::endl;
    }
    return out;
  });
}

Result<SavedPrompt> prompts_store_upsert(framework::EventEmitter* events, SessionStore& store,
                                         const SavedPromptUpsert& prompt) {
  TRY_STATUS(check_prompt(prompt));
  SavedPrompt saved = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<SavedPrompt> {
    std::int64_t now = session_store::now_ms();
    // ?5 fills both times of a new row. On a conflict only the named columns change, so
    // created_at, use_count and last_used_at keep their old values.
    TRY_STATUS(conn.execute(
        "INSERT INTO saved_prompts (id, title, body, pinned, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5)\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "title = excluded.title,\n"
        "body = excluded.body,\n"
        "pinned = excluded.pinned,\n"
        "updated_at = excluded.updated_at",
        prompt.id, std::string(trim_unicode_space(prompt.title)), prompt.body, prompt.pinned, now));
    // Read back under the same writer, so the answer shows the stored row, including the creation
    // time and use count that a re-save kept.
    auto stmt = TRY(conn.prepare(std::string(kSelect) + "WHERE id = ?1"));
    TRY_STATUS(stmt.bind(1, prompt.id));
    if (!TRY(stmt.step())) return make_error("Prompt was not saved");
    return read_saved_prompt_row(stmt);
  }));
  announce(events);
  return saved;
}

Status prompts_store_delete(framework::EventEmitter* events, SessionStore& store, const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, "prompt"));
  TRY_STATUS(store.with_writer(
      [&](sqlite::Connection& conn) -> Status { return conn.execute("DELETE FROM saved_prompts WHERE id = ?1", id); }));
  announce(events);
  return ok_status();
}

Status prompts_store_mark_used(SessionStore& store, const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, "prompt"));
  return store.with_writer([&](sqlite::Connection& conn) -> Status {
    // The increment happens inside SQL, so no earlier read of the count is needed. updated_at
    // stays as it is, because a use is not an edit.
    return conn.execute("UPDATE saved_prompts SET use_count = use_count + 1, last_used_at = ?2 WHERE id = ?1", id,
                        session_store::now_ms());
  });
}

}  // namespace orvex::prompts
