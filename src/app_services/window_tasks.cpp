/*
 * Brings a window to the front for a shared notification or a reminder. The posting functions copy
 * their text into a closure and queue it for the main thread, so the window is picked from those
 * that exist when the closure runs, not when it was posted. A reminder travels in two parts: the
 * request itself is stored in ReminderOpenRegistry, and the event sent afterwards carries no data
 * and only tells the page to look.
 */
#include "app_services/window_tasks.h"

#include <algorithm>

#include "app_services/window.h"
#include "framework/bridge_script.h"

namespace orvex::app {

namespace {

constexpr const char* kLoopGone = "the event loop has ended";

}  // namespace

framework::Window* front_window(framework::App& app, bool workspace_only) {
  std::vector<framework::Window*> windows = app.windows();
  // Filters the local copy of the list, so the order of the remaining windows still decides the
  // last fallback.
  if (workspace_only)
    std::erase_if(windows, [](framework::Window* w) { return !is_workspace_window_label(w->label()); });
  for (framework::Window* w : windows)
    if (w->is_focused()) return w;
  for (framework::Window* w : windows)
    if (w->label() == "main") return w;
  return windows.empty() ? nullptr : windows.front();
}

void share_open_task(framework::App& app, const std::string& payload_json) {
  // Without a window nothing is opened, but the event is still emitted.
  if (framework::Window* w = front_window(app)) bring_window_forward(*w);
  app.emit("orvex-share-open", payload_json);
}

Status post_share_open(framework::App& app, const std::string& key) {
  std::string payload = R"({"view":"notifications","key":)" + framework::json_quote(key) + "}";
  // The closure holds `app` by reference and the payload by value, so `app` must outlive the main
  // thread's queue while `key` may go at once.
  if (!app.post_to_main([&app, payload] { share_open_task(app, payload); })) return make_error(kLoopGone);
  return ok_status();
}

namespace {

// The window of the smallest label (byte-wise, a prefix first), or nullptr.
framework::Window* smallest_label(const std::vector<framework::Window*>& windows) {
  auto it = std::min_element(windows.begin(), windows.end(),
                             [](framework::Window* a, framework::Window* b) { return a->label() < b->label(); });
  return it == windows.end() ? nullptr : *it;
}

}  // namespace

framework::Window* reminder_target(framework::App& app, const std::optional<std::vector<std::string>>& showing) {
  std::vector<framework::Window*> windows = app.windows();
  std::erase_if(windows, [](framework::Window* w) { return !is_workspace_window_label(w->label()); });
  if (showing) {
    std::vector<framework::Window*> listing;
    for (framework::Window* w : windows)
      if (std::find(showing->begin(), showing->end(), w->label()) != showing->end()) listing.push_back(w);
    for (framework::Window* w : listing)
      if (w->is_focused()) return w;
    // An empty `listing` gives nullptr here and falls through to the general choice, just as an
    // unread list does. With "window-2" and "window-10" listed and neither focused, "window-10"
    // wins, since '1' sorts before '2'.
    if (framework::Window* w = smallest_label(listing)) return w;
  }
  for (framework::Window* w : windows)
    if (w->is_focused()) return w;
  for (framework::Window* w : windows)
    if (w->label() == "main") return w;
  return smallest_label(windows);
}

void reminder_open_task(framework::App& app, const std::string& session_id, std::int64_t due_at) {
  auto registry = app.state<ReminderOpenRegistry>();
  std::optional<std::vector<std::string>> showing;
  // The registry is read once; the windows are asked after, without its lock.
  if (registry)
    if (Result<std::vector<std::string>> listed = registry->windows_showing(session_id)) showing = std::move(*listed);
  framework::Window* target = reminder_target(app, showing);
  // Stored before the window is opened or told, or the page could ask for the request and find
  // none. Without a target the label stays empty, which leaves the request open to the new window.
  if (registry)
    registry->store_open_request(ReminderOpenRequest{
        session_id, due_at, target ? std::optional<std::string>(target->label()) : std::nullopt});
  if (!target) {
    (void)open_workspace_window(app, true);
    return;
  }
  bring_window_forward(*target);
  app.emit_to(target->label(), "orvex:reminder-open", "null");
}

Status post_reminder_open(framework::App& app, const std::string& session_id, std::int64_t due_at) {
  if (!app.post_to_main([&app, session_id, due_at] { reminder_open_task(app, session_id, due_at); }))
    return make_error(kLoopGone);
  return ok_status();
}

}  // namespace orvex::app
