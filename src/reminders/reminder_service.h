// The reminder service: the managed state through which the windows and the
// reminder thread coordinate (delivery preferences, the one request waiting
// to be opened, the conversations each window shows), and the thread that
// every five seconds marks due reminders fired, announces it and raises a
// desktop notification for each one the preferences allow. A click on such a
// notification ("reminder:{id}:{dueAt}") opens the conversation in a window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_services/window_tasks.h"
#include "common/result.h"
#include "common/sqlite.h"
#include "framework/app.h"
#include "records/reminder_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::reminders {

using records::DeliveryPreferences;
using records::OpenReminder;
using records::SessionReminder;

inline constexpr const char* kNotificationTitle = "Orvex";
inline constexpr const char* kNotificationBody = "Reminder: continue this conversation.";
inline constexpr const char* kClickPrefix = "reminder:";

class ReminderService : public app::ReminderOpenRegistry {
 public:
  // The last preferences configured; nothing before the first.
  std::optional<DeliveryPreferences> preferences() const;
  void configure(DeliveryPreferences preferences);

  // Replaces the list of conversations the window shows.
  void register_window(const std::string& label, std::vector<std::string> session_ids);
  Result<std::vector<std::string>> windows_showing(const std::string& session_id) override;

  void store_open_request(app::ReminderOpenRequest request) override;
  // The waiting request, taken, unless it names another window that `app`
  // still has (then it stays for that one). Main thread.
  std::optional<OpenReminder> take_open(const framework::App* app, const std::string& calling_window);

 private:
  mutable std::mutex preferences_mutex_;
  std::optional<DeliveryPreferences> preferences_;
  std::mutex pending_mutex_;
  std::optional<app::ReminderOpenRequest> pending_open_;
  std::mutex windows_mutex_;
  std::map<std::string, std::vector<std::string>> window_sessions_;
};

// "reminder:" + session id + ":" + due time.
std::string reminder_notification_id(const std::string& session_id, std::int64_t due_at);

// Registers the service as managed state (also as the open task's registry),
// routes clicked "reminder:" notifications to it and starts the reminder
// thread; "failed to spawn thread" when it cannot start.
Status reminders_start_service(framework::App& app);

// The thread's body: a tick every five seconds of a steady clock, for ever.
[[noreturn]] void reminder_service_loop(framework::App& app);

// Shows one notification (click id, title, subtitle, body, sound); blocks
// until the desktop took it. Its failures are not the tick's concern.
using ReminderNotifier = std::function<void(const std::string& id, const std::string& title,
                                            const std::string& subtitle, const std::string& body, bool sound)>;

// One tick: nothing before the first configure; otherwise marks the due
// reminders of conversations named in the rules fired, announces that, and
// notifies each one its rule lets through and that is still fired as marked.
void reminder_service_tick(session_store::SessionStore& store, ReminderService& service,
                           framework::EventEmitter* events, const ReminderNotifier& notify);

// In one transaction: every pending reminder due at `now` or earlier whose
// conversation has a rule gets `now` as its fired time. Gives them as they
// were (not fired), in list order.
Result<std::vector<SessionReminder>> reminders_mark_due_fired(sqlite::Connection& conn, std::int64_t now,
                                                              const DeliveryPreferences& preferences);

// The text after "reminder:" of a clicked notification: "{id}:{dueAt}" opens
// that conversation; anything malformed is ignored.
void reminder_notification_clicked(framework::App& app, std::string_view text);

// Posts the opening (the window choice, the stored request, the event) to
// the main thread.
Status reminder_request_open(framework::App& app, const std::string& session_id, std::int64_t due_at);

}  // namespace orvex::reminders
