/*
 * Carries out one queued edit from a phone against the stored notes and tasks. The payload is
 * reduced to an edit time, a base and an id. Then, inside one hold of the store's writer, the
 * current row is read, compared with the edit and written. The row's new updatedAt goes into a
 * ledger per phone, which lets the next edit from that phone recognise its own earlier write.
 * Change signals go out only after the writer has been released.
 */
#include "mobile_tools/phone_edits.h"

#include "framework/events.h"
#include "mobile_tools/mobile_tools.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "notes/notes_store.h"
#include "session_store/session_store.h"
#include "tasks/tasks_store.h"

namespace orvex::mobile_tools {

namespace {

// The base is absent when the payload gives no usable integer for it. The id stays empty when the
// payload has no string id, and each apply function passes it to check_store_id before any lookup.
struct Edit {
  std::int64_t edited_at = 0;
  std::optional<std::int64_t> base;
  std::string id;
};

// Whether the stored copy (updatedAt `stored`) outdates the edit: written at
// or after the edit, not the copy the edit started from, and not this
// phone's own last edit of the item.
bool conflicts(const Edit& edit, std::int64_t stored, std::optional<std::int64_t> own_last) {
  // Equal times count as a conflict: an edit made at 100 passes over a copy stored at 99, but a
  // copy stored at 100 has to pass the two tests below.
  if (stored < edit.edited_at) return false;
  if (edit.base && *edit.base == stored) return false;
  // Two edits queued at 100 and 110 may both have base 90. If applying the first leaves updatedAt
  // 200, the second fails the time and base tests, yet passes here because the ledger also holds
  // 200.
  return !(own_last && *own_last == stored);
}

Result<std::int64_t> apply_note(sqlite::Connection& conn, const Edit& edit, const json::Value& payload,
                                std::optional<std::int64_t> own_last) {
  TRY_STATUS(session_store::check_store_id(edit.id, notes::kNoteKind));
  std::optional<records::NoteRecord> current = TRY(notes::notes_store_find(conn, edit.id, notes::kNoteKind));
  // Only the JSON boolean true counts as force. It skips both refusals, so a forced save also goes
  // ahead when the note is gone.
  const json::Value* force = payload.find("force");
  if (!(force && force->is_bool() && force->as_bool())) {
    if (current && conflicts(edit, current->updated_at, own_last))
      return make_error("This note changed on your computer after this edit");
    // A base means the phone started from a stored copy, so a missing row is a deletion. Without a
    // base the note is taken as new and saved.
    if (!current && edit.base) return make_error("This note was deleted on your computer");
  }
  records::NoteRecord saved = TRY(mobile_tools_save_note(conn, payload, current));
  return saved.updated_at;
}

Result<std::int64_t> apply_task_update(sqlite::Connection& conn, const Edit& edit, const json::Value& payload,
                                       std::optional<std::int64_t> own_last) {
  TRY_STATUS(session_store::check_store_id(edit.id, "task"));
  std::optional<records::TaskRecord> current = TRY(tasks::tasks_find(conn, edit.id));
  // Unlike a note, a missing task is refused whatever the payload says, since an update needs a
  // row to start from.
  if (!current) return make_error("This task was deleted on your computer");
  if (conflicts(edit, current->updated_at, own_last))
    return make_error("This task changed on your computer after this edit");
  records::TaskRecord saved = TRY(mobile_tools_update_task(conn, *current, payload));
  return saved.updated_at;
}

// The new task's updatedAt, or nothing when a task of that id exists already.
Result<std::optional<std::int64_t>> apply_task_create(sqlite::Connection& conn, const Edit& edit,
                                                      const json::Value& payload) {
  TRY_STATUS(session_store::check_store_id(edit.id, "task"));
  // A create that is sent again finds its task and changes nothing. The empty result still counts
  // as success, but the caller then writes no ledger entry and sends the phones no signal.
  if (TRY(tasks::tasks_find(conn, edit.id))) return std::optional<std::int64_t>();
  records::TaskRecord saved = TRY(mobile_tools_create_task(conn, edit.id, payload));
  return std::optional(saved.updated_at);
}

}  // namespace

std::optional<std::int64_t> phone_edit_integer(const json::Value* value) {
  if (!value) return std::nullopt;
  if (value->kind() == json::Kind::Int) return value->as_int();
  // The range is tested before the cast: 9223372036854775807 is accepted, while
  // 9223372036854775808 gives nothing instead of turning negative.
  if (value->kind() == json::Kind::UInt && value->as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value->as_uint());
  return std::nullopt;
}

void PhoneEditLedger::record(const std::string& phone, const std::string& id, std::int64_t updated_at) {
  std::lock_guard g(mutex_);
  auto& items = phones_[phone];
  // Updating an id already held never empties a full record. After a clearing, the forgotten items
  // are judged by edit time and base alone.
  if (items.size() >= kPerPhone && !items.contains(id)) items.clear();
  items[id] = updated_at;
}

std::optional<std::int64_t> PhoneEditLedger::lookup(const std::string& phone, const std::string& id) const {
  std::lock_guard g(mutex_);
  auto p = phones_.find(phone);
  if (p == phones_.end()) return std::nullopt;
  auto it = p->second.find(id);
  if (it == p->second.end()) return std::nullopt;
  return it->second;
}

PhoneEditLedger& phone_edit_ledger() {
  static PhoneEditLedger ledger;
  return ledger;
}

Status mobile_tools_apply_edit(session_store::SessionStore& store, framework::EventEmitter* events,
                               const std::string& phone, std::string_view kind, const json::Value& payload,
                               PhoneEditLedger& ledger) {
  const json::Value* object = payload.is_object() ? &payload : nullptr;
  std::optional<std::int64_t> edited_at = phone_edit_integer(object ? object->find("editedAt") : nullptr);
  if (!edited_at) return make_error("Missing edit time");
  // The object cannot be null here, because a payload that is no object has no edit time and was
  // refused above.
  Edit edit{*edited_at, phone_edit_integer(object->find("baseUpdatedAt")), ""};
  if (const json::Value* id = object->find("id"); id && id->is_string()) edit.id = id->as_string();
  const std::optional<std::int64_t> own_last = ledger.lookup(phone, edit.id);

  const bool tasks = kind == "tasks.create" || kind == "tasks.update";
  if (!tasks && kind != "notes.save") return make_error("Unsupported item");
  // The ledger is written while the writer is still held, so a desktop save
  // cannot slip between the write and its record.
  auto applied = store.with_writer([&](sqlite::Connection& conn) -> Result<bool> {
    std::optional<std::int64_t> updated;
    if (kind == "notes.save") updated = TRY(apply_note(conn, edit, payload, own_last));
    else if (kind == "tasks.update") updated = TRY(apply_task_update(conn, edit, payload, own_last));
    else updated = TRY(apply_task_create(conn, edit, payload));
    // An edit that fails has already left through TRY, so the ledger holds only edits that were
    // applied.
    if (updated) ledger.record(phone, edit.id, *updated);
    return updated.has_value();
  });
  if (!applied) return make_error(applied.error());
  if (*applied) mobile_tools_notify_changed(tasks ? "tasks" : "notes");
  if (events) events->emit(tasks ? "orvex://tasks-changed" : "orvex://notes-changed", "null");
  return ok_status();
}

}  // namespace orvex::mobile_tools
