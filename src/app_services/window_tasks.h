// Window tasks posted to the main thread by work that decides elsewhere that
// a window must come forward: opening the share panel for a phone
// notification, and opening a session for a reminder. Each runs once on the
// main thread; its failures are ignored, and the poster learns only whether
// posting worked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::app {

// The window a task brings forward: the first focused window in the
// framework's window order, else "main", else the first; nullptr for none.
// With `workspace_only` only workspace windows count (a quick composer or
// share bar never collects a reminder).
framework::Window* front_window(framework::App& app, bool workspace_only = false);

// Brings the front window forward, then emits "orvex-share-open" with the
// payload to every window.
void share_open_task(framework::App& app, const std::string& payload_json);
// Posts share_open_task with {"view":"notifications","key":key}.
Status post_share_open(framework::App& app, const std::string& key);

// A reminder waiting to be opened, for one window or (no label) any.
struct ReminderOpenRequest {
  std::string session_id;
  std::int64_t due_at = 0;
  std::optional<std::string> window_label;
};

// What the reminder service offers the open task. The service registers
// itself in the app's state under this type.
class ReminderOpenRegistry {
 public:
  virtual ~ReminderOpenRegistry() = default;
  // Labels of the windows that registered a list holding the session; an
  // error when the registry's lock is unusable.
  virtual Result<std::vector<std::string>> windows_showing(const std::string& session_id) = 0;
  // Replaces the pending request.
  virtual void store_open_request(ReminderOpenRequest request) = 0;
};

// The workspace window a reminder opens in, given the labels of the windows
// that list its conversation (nullopt when they could not be read): the first
// focused one of those, else the one of them with the smallest label; else
// the first focused workspace window, "main", or the smallest label of all.
// Labels compare byte-wise ("window-10" before "window-2"). nullptr for none.
framework::Window* reminder_target(framework::App& app, const std::optional<std::vector<std::string>>& showing);

// Picks the workspace window for the session (reminder_target), stores the
// pending request, and brings that window forward with
// "orvex:reminder-open" (null) to it alone; with no workspace window a
// focused one opens and takes the request when its page starts.
void reminder_open_task(framework::App& app, const std::string& session_id, std::int64_t due_at);
Status post_reminder_open(framework::App& app, const std::string& session_id, std::int64_t due_at);

}  // namespace orvex::app
