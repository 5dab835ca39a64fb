/*
 * Toggles a small window that stays on top and remembers where it was left. share_bar_manage_state
 * has to run first: it registers the shared state and hooks the toggle into the global shortcuts.
 * The window is made at the first toggle and afterwards hidden and shown again, each time placed
 * from the saved frame or, failing that, in a corner of a monitor. Moves are saved after a quiet
 * spell, with a generation counter to drop the outdated ones. The state's lock covers the shortcut
 * and its accelerator, which change together.
 */
#include "share_bar/share_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "app_services/global_shortcut.h"
#include "app_services/window.h"
#include "commands/command.h"
#include "common/atomic_file.h"
#include "framework/global_shortcuts.h"
#include "framework/window.h"
#include "json/codec.h"
#include "platform/app_paths.h"
#include "quick_composer/monitors.h"
#include "quick_composer/quick_composer.h"

namespace orvex::share_bar {

namespace fs = std::filesystem;
namespace qc = quick_composer;

namespace {

void write_error_line(const std::string& line) {
  std::string text = line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Gives the shared area in square pixels. A frame from x 100, 400 wide, and an area from x 0, 300
// wide, share 300 - 100 = 200 across. The sums use 64 bits, so large saved numbers don't overflow.
long long overlap(const records::Frame& f, const Area& a) {
  long long w = std::min<long long>(f.x + static_cast<long long>(f.width), a.x + static_cast<long long>(a.width)) -
                std::max<long long>(f.x, a.x);
  long long h = std::min<long long>(f.y + static_cast<long long>(f.height), a.y + static_cast<long long>(a.height)) -
                std::max<long long>(f.y, a.y);
  // Each side is raised to 0 before multiplying; two negative sides, from a frame apart in both
  // directions, would otherwise give a positive area.
  return std::max(0LL, w) * std::max(0LL, h);
}

}  // namespace

fs::path share_bar_settings_path(const fs::path& app_data) { return app_data / "share-bar.json"; }

// A missing file, a failed read and text that doesn't decode all give nothing, and the caller then
// falls back to the default place.
std::optional<records::Frame> read_saved_frame(const fs::path& file) {
  Result<std::optional<std::string>> text = read_file_if_exists(file);
  if (!text || !*text) return std::nullopt;
  Result<records::ShareBarSettings> saved = json::from_json<records::ShareBarSettings>(**text);
  if (!saved) return std::nullopt;
  return saved->frame;
}

void write_saved_frame(const fs::path& file, const records::Frame& frame) {
  Result<std::string> text = json::to_pretty_json(records::ShareBarSettings{frame});
  if (!text) return;
  fs::path temp = file;
  // Turns share-bar.json into share-bar.json.tmp in the same folder, so the final rename stays
  // within one file system.
  temp.replace_extension("json.tmp");
  Status written = write_file_atomically(file, *text, temp);
  // Only an error whose text mentions the rename is reported; others end here without a message.
  if (!written && written.error().find("rename") != std::string::npos)
    write_error_line("orvex: couldn't save the Share bar's place: " + written.error());
}

// Picks the area that shares most with the saved frame and fits the frame into it. Nothing comes
// back when no area touches the frame, as when its monitor has been unplugged.
std::optional<records::Frame> saved_frame_place(const records::Frame& saved, const std::vector<Area>& areas) {
  const Area* best = nullptr;
  long long most = 0;
  for (const Area& a : areas) {
    long long o = overlap(saved, a);
    // With equal shares the later area wins, since the test lets a tie through.
    if (o > 0 && o >= most) {
      most = o;
      best = &a;
    }
  }
  if (!best) return std::nullopt;
  std::uint32_t width = std::min<std::uint32_t>(saved.width, static_cast<std::uint32_t>(std::max(0, best->width)));
  std::uint32_t height = std::min<std::uint32_t>(saved.height, static_cast<std::uint32_t>(std::max(0, best->height)));
  // The width was cut to the area's first, so the upper bound can't fall below the lower one,
  // which clamp requires. In an area from 0 to 1920, a frame at 1800 and 400 wide moves to 1520.
  long long x = std::clamp<long long>(saved.x, best->x, best->x + static_cast<long long>(best->width) - width);
  long long y = std::clamp<long long>(saved.y, best->y, best->y + static_cast<long long>(best->height) - height);
  return records::Frame{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), width, height};
}

records::Frame default_place(const Area& area, double scale) {
  // The constants are unscaled sizes while the area is in physical pixels, so they are scaled
  // before the two are combined.
  int width = qc::saturate(k_width * scale), height = qc::saturate(k_height * scale), margin = qc::saturate(k_margin * scale);
  // Sits at the bottom right, a margin away from both edges: an area from 0, 1000 wide, with a
  // width of 300 and a margin of 20 gives x 680. In an area too small for that, the top left
  // corner stays inside.
  int x = std::max(area.x, area.x + area.width - width - margin);
  int y = std::max(area.y, area.y + area.height - height - margin);
  return {x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

namespace {

void place_window(framework::Window& window) {
  std::vector<Area> areas;
  for (const qc::WorkArea& m : qc::all_monitors()) areas.push_back({m.x, m.y, m.width, m.height});
  std::optional<records::Frame> place;
  if (Result<fs::path> data = platform::app_data_folder())
    if (std::optional<records::Frame> saved = read_saved_frame(share_bar_settings_path(*data)))
      place = saved_frame_place(*saved, areas);
  if (!place) {
    std::optional<qc::WorkArea> m = qc::monitor_under_pointer();
    if (!m) m = qc::primary_monitor();
    // Without a monitor there is nothing to measure against, so the window is centred and keeps
    // its size.
    if (!m) {
      qc::centre_window(window);
      return;
    }
    place = default_place({m->x, m->y, m->width, m->height}, m->scale);
  }
  qc::resize_physical(window, static_cast<int>(place->width), static_cast<int>(place->height));
  qc::move_physical(window, place->x, place->y);
}

Result<framework::Window*> create_window(framework::App& app) {
  framework::WindowConfig config;
  config.label = k_label;
  config.url = "share-bar.html";
  config.title = "Share to phone";
  config.width = k_width;
  config.height = k_height;
  config.min_width = k_min_width;
  config.min_height = k_min_height;
  config.resizable = true;
  config.decorations = false;
  config.transparent = qc::screen_composited();
  // Created hidden and without focus, so it isn't seen before it has been placed; show brings it
  // up.
  config.visible = false;
  config.focused = false;
  config.skip_taskbar = true;
  config.always_on_top = true;
  app::leave_out_terminal_output(config);
  framework::Window* window = TRY(app.create_window(config));
  qc::make_shortcut_window(*window);
  place_window(*window);
  return window;
}

// Places the window at each showing and not just at creation, because monitors may have changed
// while it was hidden.
void show(framework::App& app, framework::Window& window) {
  place_window(window);
  qc::window_bring_to_front(window);
  app.emit("share_bar_shown", "null");
}

}  // namespace

void share_bar_toggle(framework::App& app) {
  framework::Window* window = app.window(k_label);
  if (window && window->is_visible()) {
    window->hide();
    return;
  }
  if (!window) {
    // A failure leaves no window behind under the label, so the next toggle tries to create it
    // again.
    Result<framework::Window*> made = create_window(app);
    if (!made) {
      write_error_line("orvex: share bar: " + made.error());
      return;
    }
    window = *made;
  }
  show(app, *window);
}

// Compares the text the shortcut was registered with, not its parsed form, so the caller must pass
// that same text.
bool share_bar_is_shortcut(framework::App& app, const std::string& shortcut) {
  auto state = app.state<ShareBarState>();
  if (!state) return false;
  std::lock_guard lock(state->lock);
  return state->shortcut && *state->shortcut == shortcut;
}

void share_bar_save_debounced(framework::App& app, std::uint64_t generation) {
  auto state = app.state<ShareBarState>();
  // A later move has raised the counter by now. If three quick moves got 5, 6 and 7, the threads
  // holding 5 and 6 stop here and only 7 goes on to save.
  if (!state || state->save_generation.load() != generation) return;
  // The window is read on the main thread, and its state is checked afresh there because it may
  // have been hidden since the move.
  app.post_to_main([&app] {
    framework::Window* window = app.window(k_label);
    if (!window || window->is_minimized() || !window->is_visible()) return;
    auto [x, y] = *qc::outer_position_physical(*window);
    auto [w, h] = window->inner_size();
    double s = qc::window_scale(*window);
    if (w <= 0 || h <= 0) return;
    // The position is already in physical pixels but the inner size is not, so only the size is
    // scaled: 400 wide at a scale of 1.5 is saved as 600.
    records::Frame frame{x, y, static_cast<std::uint32_t>(qc::saturate(w * s)), static_cast<std::uint32_t>(qc::saturate(h * s))};
    Result<fs::path> data = platform::app_data_folder();
    if (!data) return;
    fs::path file = share_bar_settings_path(*data);
    // The write goes to the blocking side; the window was read here.
    std::thread([file, frame] { write_saved_frame(file, frame); }).detach();
  });
}

void share_bar_schedule_save(framework::App& app) {
  auto state = app.state<ShareBarState>();
  if (!state) return;
  // Raising the counter is what outdates the saves still waiting, so it has to happen before the
  // new thread starts.
  std::uint64_t generation = ++state->save_generation;
  try {
    std::thread([&app, generation] {
      std::this_thread::sleep_for(std::chrono::milliseconds(k_save_quiet_ms));
      share_bar_save_debounced(app, generation);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for this move: the next one saves the place.
  }
}

Status share_bar_manage_state(framework::App& app) {
  app.manage(std::make_shared<ShareBarState>());
  app::install_global_shortcuts(app);
  auto targets = app.state<app::ShortcutTargets>();
  // Another part may have registered the targets already; they are then reused, so that hooks set
  // on them stay.
  if (!targets) {
    targets = std::make_shared<app::ShortcutTargets>();
    app.manage(targets);
  }
  // Both hooks hold the app by reference, so it must outlive the targets.
  targets->is_share_bar_shortcut = [&app](const std::string& shortcut) { return share_bar_is_shortcut(app, shortcut); };
  targets->share_bar_task = [&app] { share_bar_toggle(app); };
  return ok_status();
}

// --- commands --------------------------------------------------------------------

ORVEX_COMMAND(share_bar_set_enabled, commands::sync,
              params(commands::app(), commands::state<ShareBarState>("state"), commands::arg<bool>("enabled"),
                     commands::arg<std::optional<std::string>>("shortcut")),
              [](commands::AppHandle app, ShareBarState& state, bool enabled, std::optional<std::string> shortcut) -> Status {
                std::string text = shortcut.value_or(k_default_shortcut);
                qc::ParsedShortcut parsed = TRY(qc::parse_shortcut(text));
                // A key without a modifier is refused, as a global shortcut would take it away
                // from ordinary typing.
                if (!parsed.has_command_modifier) return make_error("Use Ctrl, Win or Alt with another key.");
                framework::App* a = app.app();
                auto facility = a->state<framework::GlobalShortcuts>();
                if (!facility) return make_error("global shortcuts are not available");
                // Held over both the registration and the update, so share_bar_is_shortcut can't
                // see a half-made change.
                std::lock_guard lock(state.lock);
                if (enabled) {
                  // The parsed forms are compared, so another spelling of the current shortcut
                  // changes nothing.
                  if (state.accelerator == parsed.accelerator) return ok_status();
                  // The new shortcut is registered before the old one is given up, so when it is
                  // taken the old one stays in force.
                  if (!facility->register_shortcut(text))
                    return make_error("Shortcut taken: another app or Orvex already uses it.");
                  if (state.shortcut) facility->unregister_shortcut(*state.shortcut);
                  state.shortcut = text;
                  state.accelerator = parsed.accelerator;
                  return ok_status();
                }
                // With no shortcut registered there is nothing to undo, and the window is left as
                // it is.
                if (!state.shortcut) return ok_status();
                facility->unregister_shortcut(*state.shortcut);
                state.shortcut.reset();
                state.accelerator.reset();
                if (framework::Window* w = a->window(k_label)) w->hide();
                return ok_status();
              });

ORVEX_COMMAND(share_bar_hide, commands::sync, params(commands::app(), commands::window()),
              [](commands::AppHandle app, commands::CallingWindow caller) -> Status {
                // The caller's label comes from the command's own context and not from an
                // argument, so another window can't close the bar by naming it.
                if (caller.label != k_label) return make_error("Only the Share bar can close itself.");
                if (framework::Window* w = app.app()->window(k_label)) w->hide();
                return ok_status();
              });

}  // namespace orvex::share_bar
