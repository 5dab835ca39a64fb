/*
 * Turns a press of the global shortcut into a composer window that appears, or disappears if it
 * was already visible. Start-up hands the shared states to the app and installs the press
 * callback, which does nothing while a screenshot is being taken. Showing picks a monitor, places
 * the window, raises it, emits an event and then sees to the git popup. The commands at the end
 * change the shortcut, fit the window to its page's height and create both windows ahead of the
 * first press; the last two pass their window work to the main thread.
 */
#include "quick_composer/quick_composer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "app_services/global_shortcut.h"
#include "app_services/window.h"
#include "commands/command.h"
#include "framework/global_shortcuts.h"
#include "framework/window.h"
#include "quick_composer/git_popup.h"
#include "quick_composer/monitors.h"
#include "quick_composer/on_main.h"
#include "quick_composer/screenshots.h"

namespace orvex::quick_composer {

namespace {

// The newline is joined on first so that the whole line goes out in one call, and other threads'
// output cannot land between text and line end.
void write_error_line(const std::string& line) {
  std::string text = line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

// GTK parses the accelerator a second time here just to read its modifiers; the key value is not
// used. "Control+Shift+Space" has a command modifier, while "Shift+Space" parses but does not, and
// set_enabled turns it down.
Result<ParsedShortcut> parse_shortcut(const std::string& text) {
  std::string accel = TRY(framework::shortcut_accelerator(text));
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &key, &mods);
  bool command = (mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
  return ParsedShortcut{std::move(accel), command};
}

Placement composer_position(int area_x, int area_y, int area_w, int area_h, double scale) {
  long long width = saturate(k_width * scale);
  long long x = static_cast<long long>(area_x) + (static_cast<long long>(area_w) - width) / 2;
  long long y = static_cast<long long>(area_y) + saturate(area_h * k_top_share);
  return {saturate(static_cast<double>(x)), saturate(static_cast<double>(y))};
}

// Clamps first, so the cast stays in range, then drops the fraction: 130.9 gives 130 and 900 gives
// 520. A NaN would pass through the clamp into an undefined cast, so callers must filter it out,
// as quick_composer_fit does.
int composer_fit_height(double height) { return static_cast<int>(std::clamp(height, 1.0, double{k_max_height})); }

void window_bring_to_front(framework::Window& window) { app::bring_window_forward(window); }

Result<framework::Window*> quick_composer_create_window(framework::App& app) {
  framework::WindowConfig config;
  config.label = k_composer_label;
  config.url = k_composer_page;
  config.title = "Orvex";
  config.width = k_width;
  config.height = k_initial_height;
  // Frameless, so the user cannot resize it; resizable for GTK, which
  // otherwise keeps the window at its page's natural height.
  config.resizable = true;
  config.decorations = false;
  config.transparent = screen_composited();
  // Created hidden and unfocused because quick_composer_ensure_windows may build it long before it
  // is wanted; quick_composer_show is what reveals it.
  config.visible = false;
  config.focused = false;
  config.skip_taskbar = true;
  config.always_on_top = true;
  app::leave_out_terminal_output(config);
  framework::Window* window = TRY(app.create_window(config));
  make_shortcut_window(*window);
  return window;
}

void quick_composer_show(framework::App& app, framework::Window& composer) {
  // Each fallback is tried when the one before finds no monitor; with none at all the window is
  // merely centred.
  std::optional<WorkArea> area = monitor_under_pointer();
  if (!area) area = monitor_of_window(composer);
  if (!area) area = primary_monitor();
  if (area) {
    Placement at = composer_position(area->x, area->y, area->width, area->height, area->scale);
    move_physical(composer, at.x, at.y);
  } else {
    centre_window(composer);
  }
  window_bring_to_front(composer);
  app.emit("quick_composer_shown", "null");
  // A popup that cannot be made is logged and goes no further, since the composer is already on
  // screen by now.
  if (Result<framework::Window*> popup = quick_git_ensure_popup(app, composer); !popup)
    write_error_line("orvex: prepare git picker: " + popup.error());
}

void quick_composer_hide(framework::App& app) {
  quick_git_popup_close(app, CloseRequest{});
  if (framework::Window* composer = app.window(k_composer_label)) composer->hide();
}

void quick_composer_toggle(framework::App& app) {
  framework::Window* composer = app.window(k_composer_label);
  if (!composer) {
    // On a first press the new window is hidden, so it goes straight to being shown without the
    // visibility test below.
    Result<framework::Window*> made = quick_composer_create_window(app);
    if (!made) {
      write_error_line("orvex: quick composer: " + made.error());
      return;
    }
    quick_composer_show(app, **made);
    return;
  }
  if (composer->is_visible()) {
    quick_composer_hide(app);
    return;
  }
  quick_composer_show(app, *composer);
}

Status quick_composer_ensure_windows(framework::App& app) {
  framework::Window* composer = app.window(k_composer_label);
  if (!composer) composer = TRY(quick_composer_create_window(app));
  TRY_STATUS(quick_git_ensure_popup(app, *composer));
  return ok_status();
}

Status quick_composer_start_thread(framework::App& app) {
  auto state = std::make_shared<QuickComposerState>();
  app.manage(state);
  app.manage(std::make_shared<PopupState>());
  auto captures = std::make_shared<Captures>();
  app.manage(captures);
  // The std::thread constructor throws when no thread can be started. The clean-up captures
  // nothing, so it can run detached without depending on the lifetime of these states.
  try {
    std::thread([] { quick_captures_cleanup(); }).detach();
  } catch (const std::system_error& e) {
    return make_error(std::string("could not start the capture clean-up: ") + e.what());
  }
  app::install_global_shortcuts(app);
  // An existing target object is reused, so that other callbacks set in it survive; a new one is
  // managed only if there is none.
  auto targets = app.state<app::ShortcutTargets>();
  if (!targets) {
    targets = std::make_shared<app::ShortcutTargets>();
    app.manage(targets);
  }
  // The callback holds the state weakly and so does not prolong its life. It holds the app by
  // reference, so the app must outlive the targets.
  std::weak_ptr<QuickComposerState> weak = state;
  targets->quick_composer_show = [&app, weak] {
    auto s = weak.lock();
    if (s && s->capturing.load()) return;
    quick_composer_toggle(app);
  };
  return ok_status();
}

// --- commands --------------------------------------------------------------------

namespace {

using commands::AppHandle;
using commands::CallingWindow;

// The shared pointer is dropped on return, so the raw pointer stays valid only while something
// else, such as the app, owns the object.
framework::GlobalShortcuts* shortcuts_of(framework::App& app) { return app.state<framework::GlobalShortcuts>().get(); }

// The text is checked before the lock is taken, so a refused shortcut leaves the current
// registration untouched. The lock then covers both the facility calls and the stored record,
// which keeps the two in step.
Status set_enabled(framework::App& app, QuickComposerState& state, bool enabled, const std::optional<std::string>& shortcut) {
  std::string text = shortcut.value_or(k_default_shortcut);
  ParsedShortcut parsed = TRY(parse_shortcut(text));
  if (!parsed.has_command_modifier) return make_error("Use Control or an Alt-modified shortcut.");
  framework::GlobalShortcuts* facility = shortcuts_of(app);
  if (!facility) return make_error("global shortcuts are not available");
  std::lock_guard lock(state.shortcut_lock);
  if (enabled) {
    // Accelerators are compared rather than texts, so another spelling of the same keys counts as
    // no change, and the text first registered is kept.
    if (state.shortcut && state.shortcut->accelerator == parsed.accelerator) return ok_status();
    // The new shortcut is claimed before the old one is given up; if the claim fails, the old one
    // keeps working.
    if (Status claimed = facility->register_shortcut(text); !claimed)
      return make_error("Could not claim " + text + ": " + claimed.error());
    if (state.shortcut) facility->unregister_shortcut(state.shortcut->text);
    state.shortcut = RegisteredShortcut{text, parsed.accelerator};
    return ok_status();
  }
  if (state.shortcut) facility->unregister_shortcut(state.shortcut->text);
  state.shortcut.reset();
  if (app.window(k_composer_label)) quick_composer_hide(app);
  return ok_status();
}

}  // namespace

ORVEX_COMMAND(quick_composer_set_enabled, commands::sync,
              params(commands::app(), commands::state<QuickComposerState>("state"), commands::arg<bool>("enabled"),
                     commands::arg<std::optional<std::string>>("shortcut")),
              [](AppHandle app, QuickComposerState& state, bool enabled, std::optional<std::string> shortcut) -> Status {
                return set_enabled(*app.app(), state, enabled, shortcut);
              });

ORVEX_COMMAND(quick_composer_fit, commands::sync,
              params(commands::app(), commands::webview_window(), commands::arg<double>("height")),
              [](AppHandle app, CallingWindow caller, double height) -> Status {
                // Calls from other windows and non-finite heights are ignored without an error.
                if (caller.label != k_composer_label || !std::isfinite(height)) return ok_status();
                int h = composer_fit_height(height);
                framework::App* a = app.app();
                // The task looks the window up again by label, as it may be gone by the time the
                // task runs.
                if (!a->post_to_main([a, h] {
                      if (framework::Window* w = a->window(k_composer_label)) w->set_size(k_width, h);
                    }))
                  return make_error("the event loop has ended");
                return ok_status();
              });

ORVEX_COMMAND(quick_composer_prepare, commands::async, params(commands::app(), commands::window()),
              [](AppHandle app, CallingWindow caller) -> Result<bool> {
                if (!app::is_workspace_window_label(caller.label))
                  return make_error("Only a workspace can prepare the composer.");
                framework::App* a = app.app();
                return wait_on_main<bool>(
                    *a,
                    [a, label = caller.label]() -> Result<bool> {
                      if (a->window(k_composer_label) && a->window(k_popup_label)) return true;
                      framework::Window* w = a->window(label);
                      // False means "not now" rather than a failure: the workspace may have
                      // closed, been hidden or lost focus before this task ran, and then no
                      // windows are created.
                      if (!w || !w->is_visible() || !w->is_focused()) return false;
                      TRY_STATUS(quick_composer_ensure_windows(*a));
                      return true;
                    },
                    "Composer preparation was interrupted.");
              });

}  // namespace orvex::quick_composer
