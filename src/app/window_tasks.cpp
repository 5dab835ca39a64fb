/*
 * Picks the window that should answer a share or a reminder, brings it forward and tells the pages
 * by an event. The two post functions copy their arguments into a task for the main thread, where
 * the matching task function does the window work, and they fail when the event loop no longer
 * accepts tasks.
 */
#include "app/window_tasks.h"

#include <algorithm>

#include "app/window.h"
#include "framework/bridge_script.h"

namespace orvex::app {

namespace {

constexpr const char* kLoopGone = "the event loop has ended";

}  // namespace

framework::Window* front_window(framework::App& app, bool workspace_only) {
  std::vector<framework::Window*> windows = app.windows();
  if (workspace_only)
    std::erase_if(windows, [](framework::Window* w) { return !is_workspace_window_label(w->label()); });
  // The focused window wins, then "main", then the first in the list; null when no window passes
  // the filter.
  for (framework::Window* w : windows)
    if (w->is_focused()) return w;
  for (framework::Window* w : windows)
    if (w->label() == "main") return w;
  return windows.empty() ? nullptr : windows.front();
}

void share_open_task(framework::App& app, const std::string& payload_json) {
  if (framework::Window* w = front_window(app)) bring_window_forward(*w);
  app.emit("orvex-share-open", payload_json);
}

Status post_share_open(framework::App& app, const std::string& key) {
  std::string payload = R"({"view":"notifications","key":)" + framework::json_quote(key) + "}";
  if (!app.post_to_main([&app, payload] { share_open_task(app, payload); })) return make_error(kLoopGone);
  return ok_status();
}

void reminder_open_task(framework::App& app, const std::string& session_id, std::int64_t due_at) {
  auto registry = app.state<ReminderOpenRegistry>();
  framework::Window* target = nullptr;
  if (registry) {
    // The registry is read once; the windows are asked after, without its lock.
    Result<std::vector<std::string>> showing = registry->windows_showing(session_id);
    if (showing) {
      // Candidates follow the order of app.windows(), not the registry's, and a label the app has
      // no window for drops out.
      std::vector<framework::Window*> candidates;
      for (framework::Window* w : app.windows())
        if (is_workspace_window_label(w->label()) && std::find(showing->begin(), showing->end(), w->label()) != showing->end()) candidates.push_back(w);
      for (framework::Window* w : candidates)
        if (w->is_focused()) {
          target = w;
          break;
        }
      if (!target && !candidates.empty()) target = candidates.front();
    }
  }
  if (!target) target = front_window(app, true);
  // Stored before a window is opened or told, because the event below carries only null: the
  // session and due time travel in this request. Without a target its label stays empty and a new
  // workspace window is opened.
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
