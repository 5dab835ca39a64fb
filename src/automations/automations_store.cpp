/*
 * Keeps automation definitions as JSON text, with a few fields copied into columns for ordering
 * and lookup. A save is checked and normalised before the writer is taken, then merged with the
 * stored row's history inside one transaction. Reads go through one JSON reader that fills in
 * missing triggers, so listing, loading and saving see the same shape. Change events follow a
 * successful write, after with_writer has returned.
 */
#include "automations/automations_store.h"

#include <array>
#include <iostream>

#include "automations/automation_triggers.h"
#include "common/text.h"
#include "common/unicode.h"
#include "framework/events.h"
#include "json/codec.h"
#include "session_store/session_store.h"

namespace orvex::automations {

namespace {

// These limits count bytes, not characters, so text outside ASCII reaches them sooner.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxPromptBytes = 1'000'000;
constexpr std::size_t kMaxWorktreeBytes = 1000;
constexpr std::size_t kMaxSessionFolderBytes = 80;
// Thirty days: 30 * 24 * 60 = 43,200 minutes. The limit itself is still accepted.
constexpr int64_t kMaxGraceMinutes = 43'200;

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// The save's rules on the definition's own fields, in order.
Status check_upsert(const AutomationUpsert& a, int64_t now) {
  // The first broken rule decides the message, so the order of the checks is visible to the user.
  TRY_STATUS(session_store::check_store_id(a.id, "automation"));
  if (is_blank(a.name) || a.name.size() > kMaxNameBytes) {
    return make_error("Automation name is required and must be under 200 characters.");
  }
  if (is_blank(a.prompt) || a.prompt.size() > kMaxPromptBytes) return make_error("Automation prompt is required.");
  if (is_blank(a.cwd)) return make_error("Choose a project for this automation.");
  constexpr std::array<std::string_view, 3> modes = {"current", "worktree", "existing"};
  if (!one_of(modes, a.workspace_mode)) return make_error("Invalid automation workspace mode.");
  // The worktree path matters only in this mode. In the other modes it is not checked here, and
  // the upsert stores it as empty. Its length is measured after trimming, unlike that of the name
  // and the prompt.
  if (a.workspace_mode == "existing") {
    const std::string_view worktree = trim_unicode_space(a.worktree_cwd);
    if (worktree.empty() || worktree.size() > kMaxWorktreeBytes) {
      return make_error("Choose an existing worktree for this automation.");
    }
  }
  if (a.session_folder_id.size() > kMaxSessionFolderBytes) return make_error("Invalid automation session folder.");
  constexpr std::array<std::string_view, 4> runtime_modes = {"auto", "supervised", "full-access",
                                                             "auto-accept-edits"};
  if (!one_of(runtime_modes, a.runtime_mode)) return make_error("Invalid automation run mode.");
  if (!is_trigger_kind(a.trigger_kind)) return make_error("Invalid automation trigger.");
  if (a.trigger_event.size() > kMaxTriggerEventBytes) return make_error("Invalid automation trigger event.");
  TRY_STATUS(check_schedule_fields(a.schedule_kind, a.cron, a.minute, a.day_of_week, a.time));
  if (a.missed_run_grace_minutes < 0 || a.missed_run_grace_minutes > kMaxGraceMinutes) {
    return make_error("Invalid missed-run grace period.");
  }
  // A time equal to `now` is refused too, and the rule holds for disabled automations as well.
  if (a.next_run_at <= now) return make_error("The next automation run must be in the future.");
  return ok_status();
}

}  // namespace

void emit_automations_changed(framework::EventEmitter* events) {
  if (events) events->emit(kAutomationsChanged, "null");
}

Result<Automation> automation_from_definition_json(std::string_view text) {
  Automation automation = TRY(json::from_json<Automation>(text));
  // Only the returned record gains the trigger. The stored text keeps its old form until a later
  // save writes the record back.
  if (!automation.triggers) automation.triggers = std::vector{records::legacy_trigger(automation)};
  return automation;
}

Status automation_definition_save(sqlite::Connection& conn, const Automation& automation) {
  const std::string text = TRY(json::to_json(automation));
  // The conflict clause updates the row in place. INSERT OR REPLACE would delete the old row
  // first, and with foreign keys on that would cascade to the automation's runs and claims.
  return conn.execute(
      "INSERT INTO automations (id, definition_json, enabled, next_run_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(id) DO UPDATE SET definition_json = excluded.definition_json, enabled = excluded.enabled, "
      "next_run_at = excluded.next_run_at, updated_at = excluded.updated_at",
      automation.id, text, automation.enabled, automation.next_run_at, automation.updated_at);
}

Result<std::optional<Automation>> automation_definition_load(sqlite::Connection& conn, std::string_view id) {
  auto stmt = TRY(conn.prepare("SELECT definition_json FROM automations WHERE id = ?1"));
  TRY_STATUS(stmt.bind(1, id));
  if (!TRY(stmt.step())) return std::optional<Automation>();
  // The text is a view into the statement's current row, so it is parsed here while the statement
  // is still alive.
  return std::optional<Automation>(TRY(automation_from_definition_json(TRY(stmt.text_view(0)))));
}

Result<Automation> automation_definition_require(sqlite::Connection& conn, std::string_view id) {
  auto automation = TRY(automation_definition_load(conn, id));
  if (!automation) return make_error(kAutomationNotFound);
  return std::move(*automation);
}

Result<std::vector<Automation>> automations_store_list(session_store::SessionStore& store) {
  return store.with_writer([](sqlite::Connection& conn) -> Result<std::vector<Automation>> {
    auto stmt = TRY(conn.prepare("SELECT id, definition_json FROM automations ORDER BY updated_at DESC, id"));
    std::vector<Automation> list;
    // A failing step ends the whole list with an error, while a row whose text cannot be read or
    // parsed is only skipped below.
    while (TRY(stmt.step())) {
      auto text = stmt.text_view(1);
      // A failure to read the column is turned into the same result type as a failure to parse, so
      // both take one path to the log line.
      auto automation = text.ok() ? automation_from_definition_json(text.value()) : Result<Automation>(make_error(text.error()));
      if (automation.ok()) {
        list.push_back(std::move(automation).value());
      } else {
        std::cerr << "Automation " << stmt.raw_text(0) << " left out of the list: " << automation.error() << std::endl;
      }
    }
    return list;
  });
}

Result<Automation> automations_store_upsert(framework::EventEmitter* events, session_store::SessionStore& store,
                                            const AutomationUpsert& upsert, int64_t now) {
  // Checks and trigger preparation run before the writer is taken, so a refused save never
  // occupies it.
  TRY_STATUS(check_upsert(upsert, now));
  std::vector<records::AutomationTrigger> triggers = TRY(automation_triggers_prepare(upsert, upsert.triggers));

  Automation record;
  // Copies just the fields that the upsert shares with the stored record through their common
  // base. The assignments below then replace those needing normalised text and set the record's
  // own times.
  static_cast<records::AutomationFields&>(record) = upsert;
  record.name = std::string(trim_unicode_space(upsert.name));
  record.session_folder_id = std::string(trim_unicode_space(upsert.session_folder_id));
  record.trigger_event = std::string(trim_unicode_space(upsert.trigger_event));
  record.worktree_cwd =
      upsert.workspace_mode == "existing" ? std::string(trim_unicode_space(upsert.worktree_cwd)) : std::string();
  record.cron = collapse_whitespace(upsert.cron);
  record.triggers = std::move(triggers);
  // Provisional: for an id already stored, the transaction below puts the original creation time
  // back.
  record.created_at = now;
  record.updated_at = now;

  auto saved = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<Automation> {
    // Loading and saving share one transaction so that the last-run fields cannot change between
    // the two and be overwritten with older values. If the stored definition does not parse, the
    // load fails and the save stops there.
    return sqlite::in_transaction(conn, [&]() -> Result<Automation> {
      if (auto stored = TRY(automation_definition_load(conn, record.id))) {
        record.created_at = stored->created_at;
        record.last_run_at = stored->last_run_at;
        record.last_run_status = stored->last_run_status;
        record.last_run_error = stored->last_run_error;
        record.last_session_id = stored->last_session_id;
      }
      TRY_STATUS(automation_definition_save(conn, record));
      return record;
    });
  }));
  // Reached only after a successful save, since TRY returns early on an error.
  emit_automations_changed(events);
  return saved;
}

Status automations_store_delete(framework::EventEmitter* events, session_store::SessionStore& store,
                                const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, "automation"));
  // One statement is enough, because the runs and claims tables declare ON DELETE CASCADE. The
  // event below is emitted even when no row had the id.
  TRY_STATUS(store.with_writer(
      [&](sqlite::Connection& conn) { return conn.execute("DELETE FROM automations WHERE id = ?1", id); }));
  emit_automations_changed(events);
  return ok_status();
}

}  // namespace orvex::automations
