// The webview commands of reminders: the table's commands on the blocking
// pool, the opening and the window's coordination with the service
// synchronous.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "reminders/reminder_service.h"
#include "reminders/reminders_store.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;
using reminders::ReminderService;

}  // namespace

// The app is passed on as the event emitter, which the store allows to be null. Without an app the
// rows are still written and only the announcement is left out, so there is no check here as there
// is in reminder_open.
ORVEX_COMMAND(reminder_set, blocking,
              params(app(), state<Store>("store"), arg<std::vector<std::string>>("sessionIds"),
                     arg<std::int64_t>("dueAt")),
              [](AppHandle handle, Store& store, std::vector<std::string> ids, std::int64_t due_at) {
                return reminders::reminders_store_set(handle.app(), store, ids, due_at);
              });

// With expectedDueAt a window clears the reminder it was showing and not a later one: if it sends
// 1000 and the reminder has since moved to 2000, the row stays. Null clears whatever time is set.
ORVEX_COMMAND(reminder_clear, blocking,
              params(app(), state<Store>("store"), arg<std::vector<std::string>>("sessionIds"),
                     arg<std::optional<std::int64_t>>("expectedDueAt")),
              [](AppHandle handle, Store& store, std::vector<std::string> ids, std::optional<std::int64_t> expected) {
                return reminders::reminders_store_clear(handle.app(), store, ids, expected);
              });

ORVEX_COMMAND(reminder_list, blocking, params(state<Store>("store")),
              [](Store& store) { return reminders::reminders_store_list(store); });

// Both checks come before the opening is posted to the main thread, so a malformed id or an ended
// event loop is reported to the caller. The null check must precede the dereference of
// handle.app().
ORVEX_COMMAND(reminder_open, sync, params(app(), arg<std::string>("sessionId"), arg<std::int64_t>("dueAt")),
              [](AppHandle handle, std::string session_id, std::int64_t due_at) -> Status {
                TRY_STATUS(session_store::check_store_id(session_id, "session"));
                if (!handle.app()) return make_error("the event loop has ended");
                return reminders::reminder_request_open(*handle.app(), session_id, due_at);
              });

// Kept synchronous because take_open belongs on the main thread.
ORVEX_COMMAND(reminder_take_open, sync, params(app(), window(), state<ReminderService>("service")),
              [](AppHandle handle, CallingWindow calling, ReminderService& service) {
                return service.take_open(handle.app(), calling.label);
              });

// The label comes from the calling window, not from an argument, so a page can replace just its
// own list. The list is replaced whole, so a window must send every conversation it shows each
// time.
ORVEX_COMMAND(reminder_register_window, sync,
              params(window(), state<ReminderService>("service"), arg<std::vector<std::string>>("sessionIds")),
              [](CallingWindow calling, ReminderService& service, std::vector<std::string> ids) {
                service.register_window(calling.label, std::move(ids));
              });

// Until this has been called once, the service's ticks do nothing, so due reminders stay pending.
ORVEX_COMMAND(reminder_configure, sync,
              params(state<ReminderService>("service"), arg<records::DeliveryPreferences>("preferences")),
              [](ReminderService& service, records::DeliveryPreferences preferences) {
                service.configure(std::move(preferences));
              });

}  // namespace orvex::commands
