/*
 * Shows due session reminders as desktop notifications and turns a click on one into a request to
 * open its session. A background thread ticks at a fixed interval: it marks due rows as fired,
 * emits a change event, then checks each marked reminder again against the current preferences and
 * the store before showing it. Nothing fires until `configure` has supplied preferences. The
 * preferences, the window map and the one pending open request each have their own mutex, and no
 * method here locks two of them.
 */
#include "reminders/reminder_service.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/events.h"
#include "notifications/desktop_notifications.h"
#include "reminders/reminders_store.h"
#include "session_store/session_store.h"

namespace orvex::reminders {

namespace {

constexpr auto kTickInterval = std::chrono::seconds(5);

// A signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> parse_due_time(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // "+-5" fails here because only one sign was removed, and a lone "+" fails as empty. Passing
  // also proves `text` is not empty, which `front()` below relies on.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // `from_chars` accepts a leading minus but not a plus.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches overflow: 9223372036854775808 is one past the largest value and gives nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether the reminder is still fired at the due time it was marked with.
bool still_fired(session_store::SessionStore& store, const SessionReminder& r) {
  // Matching on `due_at` as well as the session makes a reminder that was moved or deleted after
  // the marking give false. A store error also gives false, so in doubt no notification is shown.
  Result<bool> fired = store.with_writer([&](sqlite::Connection& conn) -> Result<bool> {
    auto stmt = TRY(conn.prepare(
        "SELECT EXISTS(SELECT 1 FROM session_reminders WHERE session_id = ?1 AND due_at = ?2 AND fired_at IS NOT NULL)"));
    TRY_STATUS(stmt.bind_all(r.session_id, r.due_at));
    return TRY(stmt.step()) && TRY(stmt.integer(0)) != 0;
  });
  return fired.ok() && fired.value();
}

}  // namespace

// Returns a copy, so a caller can work through it without holding the lock while `configure`
// replaces the original.
std::optional<DeliveryPreferences> ReminderService::preferences() const {
  std::lock_guard lock(preferences_mutex_);
  return preferences_;
}

void ReminderService::configure(DeliveryPreferences preferences) {
  std::lock_guard lock(preferences_mutex_);
  preferences_ = std::move(preferences);
}

void ReminderService::register_window(const std::string& label, std::vector<std::string> session_ids) {
  std::lock_guard lock(windows_mutex_);
  // Replaces the window's whole list: registering {a, b} and then {c} leaves only c.
  window_sessions_[label] = std::move(session_ids);
}

Result<std::vector<std::string>> ReminderService::windows_showing(const std::string& session_id) {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, ids] : window_sessions_)
    if (std::find(ids.begin(), ids.end(), session_id) != ids.end()) labels.push_back(label);
  return labels;
}

void ReminderService::store_open_request(app::ReminderOpenRequest request) {
  std::lock_guard lock(pending_mutex_);
  // There is one slot, so a newer request replaces one that has not been taken yet.
  pending_open_ = std::move(request);
}

std::optional<OpenReminder> ReminderService::take_open(const framework::App* app, const std::string& calling_window) {
  std::lock_guard lock(pending_mutex_);
  if (!pending_open_) return std::nullopt;
  const std::optional<std::string>& target = pending_open_->window_label;
  // A request aimed at another window waits for it only while that window exists. With target "w2"
  // and caller "main" this gives nullopt, but once "w2" is gone "main" may take it.
  if (target && *target != calling_window && app && app->window(*target)) return std::nullopt;
  // Taking and clearing happen under one lock, so two windows asking at once cannot both open the
  // same reminder.
  OpenReminder taken{std::move(pending_open_->session_id), pending_open_->due_at};
  pending_open_.reset();
  return taken;
}

std::string reminder_notification_id(const std::string& session_id, std::int64_t due_at) {
  // The click handler reads this form back, so the due time must stay last: session a1 due at 5000
  // ends in "a1:5000".
  return kClickPrefix + session_id + ":" + std::to_string(due_at);
}

Status reminders_start_service(framework::App& app) {
  // One object is managed under both types, so a request stored through the registry lands in the
  // slot that `take_open` reads.
  auto service = std::make_shared<ReminderService>();
  app.manage<ReminderService>(service);
  app.manage<app::ReminderOpenRegistry>(service);
  notifications::register_click_prefix(kClickPrefix, [](framework::App& a, std::string_view rest) {
    reminder_notification_clicked(a, rest);
  });
  try {
    // The loop does not return and holds `app` by reference, so `app` must live as long as the
    // thread runs. The thread constructor throws when no thread can be started, which becomes an
    // error status.
    std::thread([&app] { reminder_service_loop(app); }).detach();
  } catch (const std::system_error&) {
    return make_error("failed to spawn thread");
  }
  return ok_status();
}

void reminder_service_loop(framework::App& app) {
  const ReminderNotifier notify = [&app](const std::string& id, const std::string& title, const std::string& subtitle,
                                         const std::string& body, bool sound) {
    (void)notifications::show_notification_body(app, id, title, subtitle, body, sound);
  };
  for (;;) {
    std::this_thread::sleep_for(kTickInterval);  // sleep_for waits on the steady clock
    // Looked up anew each round, so a store that is managed only later is picked up by the next
    // tick.
    auto service = app.state<ReminderService>();
    auto store = app.state<session_store::SessionStore>();
    if (service && store) reminder_service_tick(*store, *service, &app, notify);
  }
}

Result<std::vector<SessionReminder>> reminders_mark_due_fired(sqlite::Connection& conn, std::int64_t now,
                                                              const DeliveryPreferences& preferences) {
  return sqlite::in_transaction(conn, [&]() -> Result<std::vector<SessionReminder>> {
    std::vector<SessionReminder> marked;
    for (SessionReminder& r : TRY(reminders_query_all(conn))) {
      // A reminder due exactly at `now` fires. One whose session has no rule stays unmarked and
      // can fire on a later tick; one whose rule is disabled is marked here and then not shown by
      // the tick.
      if (r.fired_at || r.due_at > now || !preferences.project_rules.count(r.session_id)) continue;
      TRY_STATUS(conn.execute("UPDATE session_reminders SET fired_at = ?1 WHERE session_id = ?2", now, r.session_id));
      // The records were read before the update, so their `fired_at` is still empty in the
      // returned list.
      marked.push_back(std::move(r));
    }
    return marked;
  });
}

void reminder_service_tick(session_store::SessionStore& store, ReminderService& service,
                           framework::EventEmitter* events, const ReminderNotifier& notify) {
  std::optional<DeliveryPreferences> preferences = service.preferences();
  if (!preferences) return;
  Result<std::vector<SessionReminder>> marked = store.with_writer([&](sqlite::Connection& conn) {
    return reminders_mark_due_fired(conn, session_store::now_ms(), *preferences);
  });
  if (!marked.ok()) {
    std::cerr << "Could not check reminders: " << marked.error() << std::endl;
    return;
  }
  if (marked->empty()) return;
  // Sent once per batch, even if no notification follows, because the stored rows have changed.
  if (events) events->emit(kRemindersChanged, "null");
  for (const SessionReminder& r : *marked) {
    // The user may have changed the rules since the marking.
    std::optional<DeliveryPreferences> now = service.preferences();
    if (!now || !now->notifications_enabled) continue;
    auto rule = now->project_rules.find(r.session_id);
    // A reminder due at or before `after` is not shown: with `after` 1000, one due at 1000 is
    // skipped and one due at 1001 goes on.
    if (rule == now->project_rules.end() || !rule->second.enabled || rule->second.after >= r.due_at) continue;
    if (!still_fired(store, r)) continue;
    notify(reminder_notification_id(r.session_id, r.due_at), kNotificationTitle, r.title, kNotificationBody,
           now->sound);
  }
}

void reminder_notification_clicked(framework::App& app, std::string_view text) {
  // Splits at the last colon, the one placed before the due time.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return;
  std::optional<std::int64_t> due_at = parse_due_time(text.substr(colon + 1));
  std::string session_id(text.substr(0, colon));
  // Both halves must be valid before anything is posted; otherwise the click is ignored.
  if (!due_at || !session_store::check_store_id(session_id, "session").ok()) return;
  (void)reminder_request_open(app, session_id, *due_at);
}

Status reminder_request_open(framework::App& app, const std::string& session_id, std::int64_t due_at) {
  return app::post_reminder_open(app, session_id, due_at);
}

}  // namespace orvex::reminders
