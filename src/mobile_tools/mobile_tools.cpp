/*
 * Answers a phone's requests about tasks, notes and link previews by turning loose JSON parameters
 * into typed store calls and the resulting records back into JSON. Installed handlers look up the
 * session store on each call, and a request then reaches a dispatcher that picks its branch by
 * method name. Task updates and note saves read the stored record, check it and write it inside
 * one writer callback, so the decision and the write see the same state. A change is announced
 * only after that callback has returned successfully, and failures travel back as Result errors.
 */
#include "mobile_tools/mobile_tools.h"

#include <mutex>

#include "common/text.h"
#include "common/uuid.h"
#include "framework/events.h"
#include "framework/state.h"
#include "json/codec.h"
#include "link_preview/link_preview.h"
#include "mobile_access/request_router.h"
#include "mobile_events/event_stream.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "mobile_tools/phone_edits.h"
#include "notes/note_text.h"
#include "notes/notes_store.h"
#include "session_store/session_store.h"
#include "common/sqlite.h"
#include "tasks/tasks_store.h"

namespace orvex::mobile_tools {

namespace {

using records::NoteRecord;
using records::TaskRecord;
using records::TaskStatus;

constexpr std::size_t kExcerptChars = 300;
constexpr std::size_t kTitleChars = 200;

// Null means that params is no object or lacks the key. A key holding JSON null still gives a
// pointer, which lets callers tell "leave alone" from "clear". The pointer refers into params and
// must not outlive it.
const json::Value* member(const json::Value& params, std::string_view key) {
  return params.is_object() ? params.as_object().find(key) : nullptr;
}

// Absent and wrongly typed members both collapse into an empty string, and the text is not
// trimmed. Code that must tell absent from empty goes through member instead.
std::string text_member(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  return v && v->is_string() ? v->as_string() : std::string();
}

// A string member, trimmed; nothing when absent, of another type or blank.
std::optional<std::string> optional_text(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trim_unicode_space(v->as_string());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The phone's "title" when it holds words: trimmed, first 200 characters.
std::optional<std::string> given_title(const json::Value& params) {
  // A blank title counts as not given, so callers fall back to the stored title or to one derived
  // from the body. Trimming comes before the cut, so leading spaces do not use up the 200
  // characters.
  std::optional<std::string> t = optional_text(params, "title");
  if (!t) return std::nullopt;
  return first_chars(*t, kTitleChars);
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows directly: "a\r\nb\rc" becomes "a\nb\rc", and "\r\r\n"
    // becomes "\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

void remove_all(std::string& text, std::string_view mark) {
  // The search resumes at the erased position, so text that closes up there is examined again. An
  // odd mark stays: "***" without "**" leaves "*". The mark must not be empty, since an empty one
  // would match forever without erasing anything.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
}

json::Value optional_value(const std::optional<std::string>& v) { return v ? json::Value(*v) : json::Value(); }
json::Value optional_value(const std::optional<std::int64_t>& v) {
  return v ? json::Value::integer(*v) : json::Value();
}

json::Value strings(const std::vector<std::string>& list) {
  json::Array out;
  for (const std::string& s : list) out.push_back(s);
  return json::Value(std::move(out));
}

Result<std::optional<TaskRecord>> find_task(sqlite::Connection& conn, const std::string& id) {
  // An id that was absent from the request arrives here as an empty string and goes through the
  // same check before any lookup.
  TRY_STATUS(session_store::check_store_id(id, "task"));
  return tasks::tasks_find(conn, id);
}

Result<json::Value> tasks_update(session_store::SessionStore& store, const json::Value& params) {
  const std::string id = text_member(params, "id");
  // The stored task is read under the same writer that saves it, because the update copies
  // unmentioned fields from it. Reading it earlier could write back values that another writer has
  // since replaced.
  auto written = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<TaskRecord> {
    std::optional<TaskRecord> stored = TRY(find_task(conn, id));
    if (!stored) return make_error("This task was deleted");
    return mobile_tools_update_task(conn, *stored, params);
  }));
  mobile_tools_notify_changed("tasks");
  return json::Value(json::Object{{"task", mobile_task_value(written, false)}});
}

Result<json::Value> tasks_create(session_store::SessionStore& store, const json::Value& params) {
  // The id is made here and an "id" sent by the phone is not read, so a create request cannot
  // address an existing task.
  const std::string id = new_uuid_v4();
  auto written = TRY(store.with_writer([&](sqlite::Connection& conn) { return mobile_tools_create_task(conn, id, params); }));
  mobile_tools_notify_changed("tasks");
  return json::Value(json::Object{{"task", mobile_task_value(written, false)}});
}

// A base the phone started from: an integer within the signed 64-bit range.
std::optional<std::int64_t> base_of(const json::Value& params) { return phone_edit_integer(member(params, "baseUpdatedAt")); }

// A conflict is a successful reply, not an error: it carries "conflict" true and the stored note,
// or null if there is none, and nothing is written.
Result<json::Value> notes_save(session_store::SessionStore& store, const json::Value& params) {
  const std::string id = text_member(params, "id");
  const json::Value* force = member(params, "force");
  // Only a JSON true forces the save; 1 or the string "true" leaves the conflict check on.
  const bool forced = force && force->is_bool() && force->as_bool();
  const std::optional<std::int64_t> base = base_of(params);
  struct Outcome {
    bool conflict = false;
    std::optional<NoteRecord> note;
  };
  Outcome outcome = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<Outcome> {
    TRY_STATUS(session_store::check_store_id(id, notes::kNoteKind));
    std::optional<NoteRecord> current = TRY(notes::notes_store_find(conn, id, notes::kNoteKind));
    bool conflict = false;
    // With base 100, a stored note at 100 is saved over, one at 120 conflicts, and a missing one
    // conflicts too because it was deleted meanwhile. Without a base the phone claims a new note,
    // so any stored note under that id conflicts.
    if (!forced) conflict = base ? (!current || current->updated_at != *base) : current.has_value();
    if (conflict) return Outcome{true, std::move(current)};
    return Outcome{false, TRY(mobile_tools_save_note(conn, params, current))};
  }));
  if (!outcome.conflict) mobile_tools_notify_changed("notes");
  return json::Value(json::Object{{"conflict", outcome.conflict},
                                  {"note", outcome.note ? mobile_note_value(*outcome.note) : json::Value()}});
}

// The names compared here must stay in step with the list in mobile_tools_handles_method, which is
// written out separately.
Result<json::Value> run(session_store::SessionStore& store, std::string_view method, const json::Value& params) {
  if (method == "tasks.list") {
    json::Array tasks;
    for (const TaskRecord& task : TRY(tasks::tasks_store_list(store))) tasks.push_back(mobile_task_value(task, false));
    return json::Value(json::Object{{"tasks", std::move(tasks)}});
  }
  if (method == "tasks.read") {
    std::optional<TaskRecord> task = TRY(tasks::tasks_store_get(store, text_member(params, "id")));
    if (!task) return make_error("This task was deleted on your computer");
    return json::Value(json::Object{{"task", mobile_task_value(*task, true)}});
  }
  if (method == "tasks.create") return tasks_create(store, params);
  if (method == "tasks.update") return tasks_update(store, params);
  if (method == "notes.list") {
    json::Array notes;
    for (const NoteRecord& note : TRY(store.read_notes_list())) notes.push_back(mobile_note_summary_value(note));
    return json::Value(json::Object{{"notes", std::move(notes)}});
  }
  if (method == "notes.read") {
    std::optional<NoteRecord> note = TRY(notes::notes_store_get(store, text_member(params, "id")));
    if (!note) return make_error("This note was deleted on your computer");
    return json::Value(json::Object{{"note", mobile_note_value(*note)}});
  }
  if (method == "notes.save") return notes_save(store, params);
  if (method == "link.preview") {
    const json::Value* image = member(params, "image");
    // A missing "url" is passed on as an empty string, and an image is requested only by a JSON
    // true.
    auto preview = TRY(link_preview::link_preview_fetch(text_member(params, "url"), image && image->is_bool() && image->as_bool()));
    return json::to_value(preview);
  }
  return make_error("Unsupported mobile operation");
}

}  // namespace

bool mobile_tools_handles_method(std::string_view method) {
  for (std::string_view m : {"tasks.list", "tasks.read", "tasks.create", "tasks.update", "notes.list", "notes.read",
                             "notes.save", "link.preview"})
    if (m == method) return true;
  return false;
}

Result<json::Value> mobile_tools_run(session_store::SessionStore& store, std::string_view method,
                                     const json::Value& params) {
  return run(store, method, params);
}

// Goes line by line and returns the first one with words left after cleaning. For the lines "---",
// "```", "code", "```" and "## **Plan** `A`", the rule and the fenced block are skipped and the
// result is "Plan A".
std::string note_title_from_body(std::string_view body) {
  bool fenced = false;
  std::size_t start = 0;
  // Equality is allowed so that an empty body, or the empty piece after a final newline, still
  // gets one pass; the check at the bottom then ends the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    // Any line starting with three backticks flips the state, including one with a language name
    // after them, and is never a title itself. A fence left open hides all later lines, so the
    // result may be "Untitled".
    if (line.starts_with("```")) {
      fenced = !fenced;
    } else if (!line.empty() && !fenced && line != "---") {
      // A line of only "#" gives npos, which substr would reject with an exception, so it is
      // mapped to the line's length and yields empty text. No space is needed after the marks:
      // "#tag" becomes "tag".
      std::string text(line.substr(line.find_first_not_of('#') == std::string_view::npos ? line.size()
                                                                                          : line.find_first_not_of('#')));
      remove_all(text, "**");
      remove_all(text, "__");
      remove_all(text, "`");
      std::string_view words = trim_unicode_space(text);
      // A line made only of marks, such as "****", is empty by now, and the search moves on to the
      // next line.
      if (!words.empty()) return first_chars(words, kTitleChars);
    }
    if (end == body.size()) break;
  }
  return "Untitled";
}

std::optional<std::vector<std::string>> mobile_tools_read_tags(const json::Value& params) {
  const json::Value* tags = member(params, "tags");
  // Nothing and an empty list differ for callers: nothing keeps the stored tags on an update,
  // while an empty array replaces them.
  if (!tags || !tags->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const json::Value& tag : tags->as_array())
    if (tag.is_string()) texts.push_back(tag.as_string());
  return notes::normalize_tags(texts);
}

Result<std::optional<std::vector<records::Subtask>>> mobile_tools_read_subtasks(const json::Value& params) {
  const json::Value* list = member(params, "subtasks");
  if (!list || list->is_null()) return std::optional<std::vector<records::Subtask>>();
  if (!list->is_array()) return make_error("Invalid subtasks");
  // The list is converted as a whole, so it is either accepted complete or refused, and the
  // converter's own error is replaced by one fixed message.
  auto read = json::from_value<std::vector<records::Subtask>>(*list);
  if (!read) return make_error("Invalid subtasks");
  return std::optional(std::move(*read));
}

json::Value mobile_task_value(const TaskRecord& task, bool with_body) {
  // The same mapping is applied in mobile_tools_update_task, so what the phone was shown matches
  // what an edit starts from. Change both together.
  const bool hidden_status = task.status == TaskStatus::draft || task.status == TaskStatus::deferred;
  json::Array subtasks;
  // A subtask that cannot be converted becomes null, which keeps the positions of the others.
  for (const records::Subtask& s : task.subtasks) subtasks.push_back(json::to_value(s).value_or(json::Value()));
  json::Object out{
      {"archived", task.archived_at.has_value() || task.status == TaskStatus::deferred},
      {"completedAt", optional_value(task.completed_at)},
      {"createdAt", json::Value::integer(task.created_at)},
      {"excerpt", first_chars(task.body, kExcerptChars)},
      {"focusDate", optional_value(task.focus_date)},
      {"focusDays", strings(task.focus_days)},
      {"id", task.id},
      {"projectCwd", optional_value(task.project_cwd)},
      {"sourceSessionId", optional_value(task.source_session_id)},
      {"status", std::string(json::enum_name(hidden_status ? TaskStatus::todo : task.status))},
      {"subtasks", json::Value(std::move(subtasks))},
      {"tags", strings(task.tags)},
      {"title", task.title},
      {"updatedAt", json::Value::integer(task.updated_at)},
  };
  if (with_body) out.set("body", task.body);
  return json::Value(std::move(out));
}

json::Value mobile_note_summary_value(const NoteRecord& note) {
  return json::Value(json::Object{{"excerpt", first_chars(note.body, kExcerptChars)},
                                  {"id", note.id},
                                  {"sourceCwd", optional_value(note.source_cwd)},
                                  {"tags", strings(note.tags)},
                                  {"title", note.title},
                                  {"updatedAt", json::Value::integer(note.updated_at)}});
}

json::Value mobile_note_value(const NoteRecord& note) {
  return json::Value(json::Object{{"body", note.body},
                                  {"createdAt", json::Value::integer(note.created_at)},
                                  {"id", note.id},
                                  {"slug", note.slug},
                                  {"slugPending", note.slug_pending},
                                  {"sourceCwd", optional_value(note.source_cwd)},
                                  {"sourceSessionId", optional_value(note.source_session_id)},
                                  {"tags", strings(note.tags)},
                                  {"title", note.title},
                                  {"updatedAt", json::Value::integer(note.updated_at)}});
}

Result<TaskRecord> mobile_tools_create_task(sqlite::Connection& conn, const std::string& id, const json::Value& params) {
  records::TaskUpsert task;
  task.id = id;
  task.body = text_member(params, "body");
  // The body must be set first, because the title falls back to it.
  task.title = given_title(params).value_or(note_title_from_body(task.body));
  task.tags = mobile_tools_read_tags(params).value_or(std::vector<std::string>{});
  task.project_cwd = optional_text(params, "projectCwd");
  task.source_session_id = optional_text(params, "sourceSessionId");
  task.subtasks = TRY(mobile_tools_read_subtasks(params));
  task.status = TaskStatus::todo;
  return tasks::tasks_store_upsert_in(conn, task);
}

Result<TaskRecord> mobile_tools_update_task(sqlite::Connection& conn, const TaskRecord& stored,
                                            const json::Value& params) {
  // Starts from the stored values and then lays the phone's changes over them. A field neither
  // copied here nor set below reaches the store at its default, so a new TaskUpsert field usually
  // needs a line in this block.
  records::TaskUpsert task;
  task.id = stored.id;
  task.title = stored.title;
  task.body = stored.body;
  const bool hidden_status = stored.status == TaskStatus::draft || stored.status == TaskStatus::deferred;
  task.status = hidden_status ? TaskStatus::todo : stored.status;
  task.archived = stored.archived_at.has_value() || stored.status == TaskStatus::deferred;
  task.tags = stored.tags;
  task.project_cwd = stored.project_cwd;
  task.source_session_id = stored.source_session_id;
  task.source_block_id = stored.source_block_id;
  task.focus_date = stored.focus_date;
  task.focus_days = stored.focus_days;
  task.sort_order = stored.sort_order;

  // A status that is not a string is ignored, but an unknown name fails the whole update. The
  // archived flag set above is not touched by a new status.
  if (const json::Value* status = member(params, "status"); status && status->is_string()) {
    auto named = json::from_value<TaskStatus>(*status);
    if (!named) return make_error("Unknown task status");
    task.status = *named;
  }
  if (std::optional<std::string> title = given_title(params)) task.title = *title;
  if (auto tags = mobile_tools_read_tags(params)) task.tags = std::move(*tags);
  // Unlike the title, an empty string is accepted and empties the body. The title is not derived
  // again from the new text.
  if (const json::Value* body = member(params, "body"); body && body->is_string()) task.body = crlf_to_lf(body->as_string());
  // The presence of the key decides: null, blank or a non-string clears the project, and only an
  // absent key keeps it.
  if (member(params, "projectCwd")) task.project_cwd = optional_text(params, "projectCwd");
  // Stored subtasks are not copied above, so an absent or null list reaches the store as nothing,
  // which is distinct from an empty list.
  task.subtasks = TRY(mobile_tools_read_subtasks(params));
  // An absent key leaves the focus date alone, null clears it and a string with words sets it.
  // Even clearing needs "today", so a null "focusDate" on its own is refused.
  if (const json::Value* focus = member(params, "focusDate")) {
    std::optional<std::string> today = optional_text(params, "today");
    if (!today) return make_error("A Focus change needs the phone's day");
    if (focus->is_null()) task.focus_date.reset();
    else if (std::optional<std::string> day = optional_text(params, "focusDate")) task.focus_date = *day;
    else return make_error("Invalid task focus date");
    task.today = *today;
  }
  return tasks::tasks_store_upsert_in(conn, task);
}

Result<NoteRecord> mobile_tools_save_note(sqlite::Connection& conn, const json::Value& params,
                                          const std::optional<NoteRecord>& current) {
  records::NoteUpsert note;
  note.id = text_member(params, "id");
  note.body = crlf_to_lf(text_member(params, "body"));
  // The stored title is not consulted: saving an existing note without a title names it afresh
  // from its body.
  note.title = given_title(params).value_or(note_title_from_body(note.body));
  if (auto tags = mobile_tools_read_tags(params)) note.tags = std::move(*tags);
  else if (current) note.tags = current->tags;
  // The first recorded session wins; the phone's value counts only while the note has none.
  note.source_session_id =
      current && current->source_session_id ? current->source_session_id : optional_text(params, "sourceSessionId");
  // Read only for a new note. On an existing one the field is left unset, and a "sourceCwd" from
  // the phone is ignored.
  if (!current) note.source_cwd = optional_text(params, "sourceCwd");
  const json::Value* finalize = member(params, "finalize");
  note.finalize_slug = finalize && finalize->is_bool() && finalize->as_bool();
  return notes::notes_store_upsert_in(conn, note, notes::kNoteKind, std::nullopt);
}

void mobile_tools_install(framework::StateRegistry& states, framework::EventEmitter* events) {
  // The handlers keep this pointer and events by value after installation returns, so both objects
  // must live as long as the handlers can be called.
  framework::StateRegistry* registry = &states;
  {
    mobile_access::MobileMethodHandler tools;
    tools.plain = [registry, events](const mobile_access::MobileCall& call) -> Result<json::Value> {
      // Looked up on each call rather than captured, so handlers may be installed before a store
      // is registered and answer with the error until one is.
      auto store = registry->get<session_store::SessionStore>();
      if (!store) return make_error("Session store is locked");
      return mobile_tools_run(*store, call.method, call.params);
    };
    // All methods share one handler, and call.method selects the work. A method the router lists
    // in this area but run does not know gets the "Unsupported mobile operation" error.
    for (std::string_view method : mobile_access::mobile_methods_of(mobile_access::MethodArea::PhoneTools))
      mobile_access::register_mobile_method(method, tools);
    // Queued edits report only a Status, so no task or note value goes back from here. The phone's
    // identity is passed on, which the direct path does not do.
    auto edits = [registry, events](const std::string& phone, std::string_view kind, const json::Value& payload) -> Status {
      auto store = registry->get<session_store::SessionStore>();
      if (!store) return make_error("Session store is locked");
      return mobile_tools_apply_edit(*store, events, phone, kind, payload);
    };
    for (std::string_view kind : {"tasks.create", "tasks.update", "notes.save"})
      mobile_events::register_phone_item_handler(kind, edits);
  }
}

}  // namespace orvex::mobile_tools
