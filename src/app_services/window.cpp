/*
 * Creates, finds, shows and styles the workspace windows, and offers some of this to the pages as
 * commands. New and rebuilt windows take the same path: a copy of the "main" configuration gets a
 * label, and build_workspace_window creates the window on the main thread, makes it frameless and
 * transparent and attaches the failure handler. The label is what ties things together: it
 * separates workspace windows from the small ones, sets their order, and lets commands and posted
 * tasks find a window again without holding a pointer to it.
 */
#include "app_services/window.h"

#include <algorithm>
#include <future>
#include <optional>

#include "app_services/webview_recovery.h"
#include "commands/command.h"
#include "common/uuid.h"
#include "records/composer_records.h"

namespace orvex::app {

namespace {

bool begins_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Returns a copy, so callers can put their own label into it without changing the application's
// configuration.
std::optional<framework::WindowConfig> main_configuration(const framework::App& app) {
  for (const auto& wc : app.config().windows)
    if (wc.label == "main") return wc;
  return std::nullopt;
}

// Runs fn on the main thread and waits for its result.
template <class F>
auto on_main(framework::App& app, F fn) -> decltype(fn()) {
  // On the main thread fn has to run directly: posting it and then waiting would block the very
  // thread that must run it.
  if (app.on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<decltype(fn())>>();
  auto future = promise->get_future();
  // A refused post is returned as an error, so the result type of fn must be one that can be made
  // from make_error.
  if (!app.post_to_main([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); }))
    return make_error("the event loop has ended");
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended with the task still queued.
    return make_error("the event loop has ended");
  }
}

}  // namespace

bool is_workspace_window_label(std::string_view label) {
  if (label == "share-bar" || label == "orvo-chat" || label == "quick-composer" || label == "quick-composer-git")
    return false;
  // The prefix includes the final hyphen: "orvo-chat-7" is no workspace window, while
  // "orvo-chatter" would be one. Labels beginning "window-" or "quick-session-" count as workspace
  // windows too.
  return !begins_with(label, "orvo-chat-");
}

void leave_out_terminal_output(framework::WindowConfig& config) { config.unheard_events.push_back("pty-data"); }

std::vector<framework::Window*> workspace_windows(framework::App& app) {
  std::vector<framework::Window*> out;
  for (framework::Window* w : app.windows())
    if (is_workspace_window_label(w->label())) out.push_back(w);
  // Byte order isn't numeric order: "main" comes before "window-10", and that before "window-2".
  // The order matters to focus_workspace_windows, which focuses the first.
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->label() < b->label(); });
  return out;
}

Result<framework::Window*> build_workspace_window(framework::App& app, framework::WindowConfig config, bool focus) {
  return on_main(app, [&app, config = std::move(config), focus]() mutable -> Result<framework::Window*> {
    // One flag sets both, overriding the configuration: a window is either shown with focus or
    // created hidden.
    config.focused = focus;
    config.visible = focus;
    // When creation fails, TRY returns the error here and none of the steps below run.
    framework::Window* window = TRY(app.create_window(config));
    apply_window_glass(*window);
    // Attached to each window built here, so a rebuilt window has its later failures handled as
    // well.
    install_webview_failure_handler(*window);
    if (focus) window->set_focus();
    return window;
  });
}

Result<framework::Window*> open_workspace_window(framework::App& app, bool focus) {
  std::optional<framework::WindowConfig> config = main_configuration(app);
  if (!config) return make_error("missing main window config");
  // A window number is taken only for a focused window, and only once the configuration has been
  // found, so a failure above uses none up.
  config->label = focus ? app.take_window_label("window-") : "quick-session-" + new_uuid_v4();
  return build_workspace_window(app, std::move(*config), focus);
}

Result<framework::Window*> rebuild_workspace_window(framework::App& app, const std::string& label, bool focus) {
  std::optional<framework::WindowConfig> config = main_configuration(app);
  if (!config) return make_error("missing main window config");
  // Keeping the label lets whatever is stored under it, such as the recovery attempts and the
  // notice, apply to the new window too.
  config->label = label;
  return build_workspace_window(app, std::move(*config), focus);
}

Status focus_workspace_windows(framework::App& app) {
  std::vector<framework::Window*> windows = workspace_windows(app);
  if (windows.empty()) {
    // The new window is created visible and focused, so the steps below aren't needed for it.
    TRY_STATUS(open_workspace_window(app, true));
    return ok_status();
  }
  for (framework::Window* w : windows) {
    w->unminimize();
    w->show();
  }
  // Focus is requested once, after all windows are shown, so it goes to the first in label order,
  // which is "main" when only "main" and "window-" labels are open.
  windows.front()->set_focus();
  return ok_status();
}

void show_startup_window(framework::App& app) {
  std::vector<framework::Window*> windows = workspace_windows(app);
  // With no workspace window at all nothing is opened, although focus_workspace_windows would open
  // one. Past this point it only shows windows that exist.
  if (windows.empty()) return;
  for (framework::Window* w : windows)
    if (w->is_visible()) return;
  (void)focus_workspace_windows(app);
}

void set_window_background(framework::Window& window, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a) {
  window.set_background_color(r, g, b, a);
}

void apply_window_glass(framework::Window& window) {
  // GTK draws no shadow of its own around an undecorated window.
  window.set_decorations(false);
  // Alpha 0 makes the background fully transparent, so the black has no effect.
  set_window_background(window, 0, 0, 0, 0);
}

bool set_window_glass_enabled(framework::Window& window, bool enabled, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) {
  if (enabled) {
    // The acrylic backdrop has no counterpart here: that request fails and
    // its failure is ignored, leaving the frameless transparent window.
    apply_window_glass(window);
  } else {
    // Alpha 255 makes the colour opaque. The frame isn't brought back: decorations turned off by
    // apply_window_glass stay off.
    set_window_background(window, r, g, b, 255);
  }
  return false;
}

void bring_window_forward(framework::Window& window) {
  window.unminimize();
  window.show();
  // Focus is asked for last, once the window has been unminimized and shown.
  window.set_focus();
}

// --- commands ------------------------------------------------------------------------

namespace {

using commands::AppHandle;
using commands::CallingWindow;

Result<framework::Window*> calling_window(const AppHandle& app, const CallingWindow& caller) {
  // A handle without an app and a label with no open window end in the same error.
  framework::Window* w = app.app() ? app.app()->window(caller.label) : nullptr;
  if (!w) return make_error("window not found");
  return w;
}

}  // namespace

ORVEX_COMMAND(open_new_window, commands::async, params(commands::app()), [](AppHandle app) -> Status {
  // The window is made on the main thread whichever thread runs this command, and a failure to
  // create it becomes the command's answer.
  TRY_STATUS(open_workspace_window(*app.app(), true));
  return ok_status();
});

ORVEX_COMMAND(hide_window, commands::sync, params(commands::app(), commands::window()),
              [](AppHandle app, CallingWindow caller) -> Status {
                framework::Window* w = TRY(calling_window(app, caller));
                w->hide();
                return ok_status();
              });

ORVEX_COMMAND(destroy_window, commands::sync, params(commands::app(), commands::window()),
              [](AppHandle app, CallingWindow caller) -> Status {
                framework::Window* w = TRY(calling_window(app, caller));
                // Destroyed after the answer has gone back to its page.
                std::string label = w->label();
                framework::App* a = app.app();
                // The task carries the label and not the window pointer, because the window may be
                // gone before the task runs; in that case it does nothing.
                a->post_to_main([a, label] {
                  if (framework::Window* gone = a->window(label)) gone->destroy();
                });
                return ok_status();
              });

// The opacity is accepted but not used. The answer is false whether glass is turned on or off, so
// it doesn't tell the page which look is in place.
ORVEX_COMMAND(set_window_glass_enabled, commands::sync,
              params(commands::app(), commands::window(), commands::arg<bool>("enabled"),
                     commands::arg<records::Rgb>("background"), commands::arg<std::optional<double>>("opacity")),
              [](AppHandle app, CallingWindow caller, bool enabled, records::Rgb background,
                 std::optional<double>) -> Result<bool> {
                framework::Window* w = TRY(calling_window(app, caller));
                return set_window_glass_enabled(*w, enabled, background.r, background.g, background.b);
              });

// Window-look commands of other systems: the argument is read, nothing changes.
ORVEX_COMMAND(set_traffic_lights_visible, commands::sync, params(commands::arg<bool>("visible")), [](bool) {});
ORVEX_COMMAND(set_window_background_blur, commands::sync, params(commands::arg<std::uint8_t>("radius")), [](std::uint8_t) {});
ORVEX_COMMAND(set_dock_badge, commands::sync, params(commands::arg<std::uint32_t>("count")), [](std::uint32_t) {});
ORVEX_COMMAND(set_trackpad_zoom_enabled, commands::sync, params(commands::arg<bool>("enabled")), [](bool) {});

}  // namespace orvex::app
