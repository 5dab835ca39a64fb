/*
 * Moves a window into a side panel and back, and widens or narrows that panel, in physical pixels.
 * Plain arithmetic first turns a start rectangle and the screen into a target. The surface class
 * does each window access on the main thread, while the enter, exit, widen and narrow functions
 * read the start, choose the target, animate towards it and wait for the window manager to settle.
 * What enter and widen return is what exit and narrow need to undo them. The commands that change
 * geometry take a per-window lock, so their steps do not mix.
 */
#include "app/zen_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/command.h"
#include "framework/app.h"
#include "framework/window.h"

namespace orvex::app {

// --- geometry -------------------------------------------------------------------

std::uint32_t to_pixels(double value) {
  // NaN and anything not above zero become 0. Large values are capped before the cast, because
  // converting a double outside the target's range is undefined; 2.5 gives 3.
  if (std::isnan(value) || value <= 0) return 0;
  double r = std::round(value);  // halves away from zero
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

namespace {

// The signed counterpart of to_pixels: negative positions are kept, as a screen can lie left of or
// above the origin, and both ends are capped before the cast.
std::int32_t to_coordinate(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// The first pixel past the right edge. The sum is made in 64 bits, since a 32-bit position plus a
// 32-bit width can overflow.
std::int64_t right(const WindowRect& r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottom(const WindowRect& r) { return std::int64_t{r.y} + r.height; }

// x for a rectangle of `width` whose right edge stays where `start`'s is, kept on the work area.
std::int32_t keep_right_edge(const WindowRect& start, std::uint32_t width, const WindowRect& work) {
  // With a start at x 1200 and width 720 the right edge is 1920, so a new width of 900 gives x
  // 1020: the window grows to the left.
  std::int64_t x = right(start) - width;
  std::int64_t lo = work.x;
  std::int64_t hi = right(work) - width;
  // std::clamp needs its low bound not to exceed its high one. For a width greater than the work
  // area hi falls below lo, and the maximum then pins the window to the left edge.
  return static_cast<std::int32_t>(std::clamp(x, lo, std::max(lo, hi)));
}

}  // namespace

// True when a single area covers at least half of the rectangle; parts on different screens are
// not added up. A 1000 by 800 window at x -500 on a screen starting at 0 shows exactly half and
// passes, at x -501 it fails. An empty rectangle never passes.
bool rect_mostly_on_screens(const WindowRect& rect, const std::vector<WindowRect>& areas) {
  std::int64_t area = std::int64_t{rect.width} * rect.height;
  if (area == 0) return false;
  for (const WindowRect& a : areas) {
    std::int64_t w = std::min(right(rect), right(a)) - std::max<std::int64_t>(rect.x, a.x);
    std::int64_t h = std::min(bottom(rect), bottom(a)) - std::max<std::int64_t>(rect.y, a.y);
    if (w > 0 && h > 0 && w * h * 2 >= area) return true;
  }
  return false;
}

WindowRect default_zen_panel(const ScreenArea& screen) {
  const WindowRect& work = screen.work;
  // A quarter of the work area, but at least the scaled minimum width and at most the whole area:
  // 2560 pixels give 640 unless the minimum is larger. The panel fills the full height at the
  // right edge.
  std::uint32_t width = std::max(to_pixels(k_zen_min_width * screen.scale), to_pixels(work.width * 0.25));
  width = std::min(width, work.width);
  return {static_cast<std::int32_t>(right(work) - width), work.y, width, work.height};
}

WindowRect zen_enter_target(const std::optional<records::ZenBounds>& remembered, const ScreenArea& screen,
                            const std::vector<WindowRect>& areas) {
  // Remembered bounds may come from a screen that has since been unplugged or rearranged, so they
  // are used only while half of them is still visible.
  if (remembered && rect_mostly_on_screens(*remembered, areas)) return *remembered;
  return default_zen_panel(screen);
}

WindowRect zen_exit_target(const records::ZenRestore& restore, const ScreenArea& screen,
                           const std::vector<WindowRect>& areas) {
  const WindowRect& work = screen.work;
  // A window that was maximized is first animated to the full work area; zen_window_exit maximizes
  // it afterwards.
  if (restore.maximized) return work;
  WindowRect bounds = restore.bounds;
  if (rect_mostly_on_screens(bounds, areas)) return bounds;
  // Bounds that are no longer visible are cut to the work area and centred. The cut also keeps the
  // unsigned subtractions below from wrapping.
  std::uint32_t w = std::min(bounds.width, work.width);
  std::uint32_t h = std::min(bounds.height, work.height);
  // The sum is unsigned, so a negative work.x wraps and the cast brings it back: -1920 with 460 of
  // margin ends as -1460.
  return {static_cast<std::int32_t>(work.x + (work.width - w) / 2), static_cast<std::int32_t>(work.y + (work.height - h) / 2),
          w, h};
}

std::optional<WindowRect> zen_widen_target(const WindowRect& start, double min_width_logical, const ScreenArea& screen) {
  std::uint32_t wanted = to_pixels(min_width_logical * screen.scale);
  if (start.width >= wanted) return std::nullopt;
  // The first test asks whether the window is wide enough already, the second whether it can still
  // grow once the wish is cut to the screen. Without the second, a window as wide as the work area
  // would be "widened" to a smaller or equal size.
  wanted = std::min(wanted, screen.work.width);
  if (start.width >= wanted) return std::nullopt;
  return WindowRect{keep_right_edge(start, wanted, screen.work), start.y, wanted, start.height};
}

std::optional<WindowRect> zen_narrow_target(const WindowRect& start, const records::ZenWiden& widen,
                                            const ScreenArea& screen) {
  // The widening is undone only while the window still has the width it produced, within 2 pixels.
  // A width changed since then, by the user for example, is left alone.
  if (std::llabs(std::int64_t{start.width} - widen.after) > 2) return std::nullopt;
  std::uint32_t width = std::min(widen.before, screen.work.width);
  return WindowRect{keep_right_edge(start, width, screen.work), start.y, width, start.height};
}

WindowRect eased_rect(const WindowRect& from, const WindowRect& to, double p) {
  // Fast at first and slow at the end: halfway in time, p 0.5 gives 1 - 0.125 = 0.875, so a move
  // from x 0 to 800 is already at 700.
  double e = 1 - std::pow(1 - p, 3);
  auto mix = [e](double a, double b) { return a + (b - a) * e; };
  return {to_coordinate(mix(from.x, to.x)), to_coordinate(mix(from.y, to.y)), to_pixels(mix(from.width, to.width)),
          to_pixels(mix(from.height, to.height))};
}

// --- the window on the main thread ------------------------------------------------

namespace {

// Runs `fn(window)` on the main thread and waits for its answer.
template <class T, class F>
Result<T> on_window(framework::App& app, const std::string& label, F fn) {
  // The references stay valid on the posted path because the caller waits in get() below until the
  // task has answered.
  auto run = [&app, &label, &fn]() -> Result<T> {
    framework::Window* w = app.window(label);
    if (!w) return make_error("window not found: " + label);
    return fn(*w);
  };
  // On the main thread the function runs directly: posting a task and then waiting for it there
  // would block the very loop that has to run it.
  if (app.on_main_thread()) return run();
  // A promise cannot be copied; sharing it lets the posted lambda be copied.
  auto done = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> answer = done->get_future();
  if (!app.post_to_main([done, run] { done->set_value(run()); })) return make_error("the application has ended");
  return answer.get();
}

template <class F>
Status on_window_status(framework::App& app, const std::string& label, F fn) {
  // The bool is only a placeholder for success; true or false makes no difference here, only an
  // error does.
  Result<bool> done = on_window<bool>(app, label, fn);
  if (!done) return make_error(done.error());
  return ok_status();
}

// Null until the widget is realized, so callers test it before use.
GdkWindow* gdk_of(framework::Window& w) { return gtk_widget_get_window(GTK_WIDGET(w.gtk_window())); }
int scale_of(framework::Window& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); }

// GDK reports application pixels; multiplying by the whole-number scale gives device pixels, so a
// width of 960 at scale 2 becomes 1920. Negative sizes are raised to 0 before they turn unsigned.
WindowRect physical(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, static_cast<std::uint32_t>(std::max(0, r.width) * scale),
          static_cast<std::uint32_t>(std::max(0, r.height) * scale)};
}

ScreenArea screen_of(GdkMonitor* monitor) {
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return {physical(work, scale), static_cast<double>(scale)};
}

}  // namespace

Result<bool> ZenWindowSurface::is_maximized() {
  return on_window<bool>(app_, label_, [](framework::Window& w) -> Result<bool> { return w.is_maximized(); });
}

Result<WindowRect> ZenWindowSurface::outer_rect() {
  return on_window<WindowRect>(app_, label_, [](framework::Window& w) -> Result<WindowRect> {
    GdkWindow* g = gdk_of(w);
    if (!g) return make_error("the window is not shown");
    GdkRectangle frame{};
    // The extents include the window manager's title bar and borders, so the rectangle is the
    // outer one that set_rect takes back.
    gdk_window_get_frame_extents(g, &frame);
    return physical(frame, scale_of(w));
  });
}

Result<ScreenArea> ZenWindowSurface::screen() {
  return on_window<ScreenArea>(app_, label_, [](framework::Window& w) -> Result<ScreenArea> {
    GdkDisplay* d = gdk_display_get_default();
    GdkWindow* g = gdk_of(w);
    // Falls back from the monitor under the window to the primary one, then to the first in the
    // list, since a display need not name a primary monitor.
    GdkMonitor* m = d && g ? gdk_display_get_monitor_at_window(d, g) : nullptr;
    if (!m && d) m = gdk_display_get_primary_monitor(d);
    if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return make_error(k_no_screen);
    return screen_of(m);
  });
}

std::vector<WindowRect> ZenWindowSurface::work_areas() {
  auto areas = on_window<std::vector<WindowRect>>(app_, label_, [](framework::Window&) -> Result<std::vector<WindowRect>> {
    std::vector<WindowRect> out;
    GdkDisplay* d = gdk_display_get_default();
    for (int i = 0; d && i < gdk_display_get_n_monitors(d); ++i) out.push_back(screen_of(gdk_display_get_monitor(d, i)).work);
    return out;
  });
  // A failure gives an empty list. No rectangle then counts as visible, so the target functions
  // choose their default or centred placement.
  return areas ? std::move(areas).value() : std::vector<WindowRect>{};
}

Status ZenWindowSurface::set_rect(const WindowRect& rect) {
  return on_window_status(app_, label_, [rect](framework::Window& w) -> Result<bool> {
    GdkWindow* g = gdk_of(w);
    if (!g) return make_error(k_could_not_move);
    // The scale divides below, so it is kept at 1 or more.
    int scale = std::max(1, scale_of(w));
    // The frame around the client area, which gtk_window_resize does not count.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(g, &frame);
    int inner_w = gdk_window_get_width(g), inner_h = gdk_window_get_height(g);
    int extra_w = std::max(0, frame.width - inner_w), extra_h = std::max(0, frame.height - inner_h);
    // The rectangle is the outer size in device pixels, while GTK wants the inner size in
    // application pixels: at scale 2, 1600 becomes 800, and a frame 10 wider than its content
    // leaves 790. GTK refuses sizes below 1.
    int width = std::max(1, static_cast<int>(rect.width / scale) - extra_w);
    int height = std::max(1, static_cast<int>(rect.height / scale) - extra_h);
    // Both calls are only requests to the window manager, so the new rectangle may show up in
    // outer_rect() later; settle and arrive exist for that delay.
    gtk_window_move(w.gtk_window(), rect.x / scale, rect.y / scale);
    gtk_window_resize(w.gtk_window(), width, height);
    return true;
  });
}

Status ZenWindowSurface::set_maximized(bool on) {
  return on_window_status(app_, label_, [on](framework::Window& w) -> Result<bool> {
    if (on) w.maximize();
    else w.unmaximize();
    return true;
  });
}

Status ZenWindowSurface::set_min_size_logical(int width, int height) {
  return on_window_status(app_, label_, [width, height](framework::Window& w) -> Result<bool> {
    // These sizes are logical and passed on without scaling, unlike the device pixels of set_rect.
    w.set_min_size(width, height);
    return true;
  });
}

Status ZenWindowSurface::set_keep_above(bool on) {
  return on_window_status(app_, label_, [on](framework::Window& w) -> Result<bool> {
    w.set_always_on_top(on);
    return true;
  });
}

// --- the commands ------------------------------------------------------------------

Status move_window_smoothly(ZenWindowSurface& surface, const WindowRect& from, const WindowRect& to, bool smooth) {
  // Without animation, or when there is no distance to cover, one request is enough.
  if (!smooth || from == to) return surface.set_rect(to);
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  for (;;) {
    // Progress comes from elapsed time, not from a step count, so slow steps make the movement
    // coarser but not longer than about 0.24 seconds. With 16 ms pauses that is at most some 15
    // steps.
    double p = std::chrono::duration<double>(clock::now() - started).count() / 0.24;
    // The last request is the target itself, free of easing and rounding.
    if (p >= 1) return surface.set_rect(to);
    TRY_STATUS(surface.set_rect(eased_rect(from, to, p)));
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

namespace {

bool near(const Result<WindowRect>& now, const WindowRect& target) {
  if (!now) return false;
  // The 2 pixels absorb rounding: at scale 2 a width of 801 is requested as 400 and read back as
  // 800. A rectangle that could not be read counts as not near.
  auto close = [](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= 2; };
  const WindowRect& r = now.value();
  return close(r.x, target.x) && close(r.y, target.y) && close(r.width, target.width) && close(r.height, target.height);
}

// Waits (at most half a second) until the window manager has given the
// window the rectangle asked for.
void settle(ZenWindowSurface& surface, const WindowRect& target) {
  // Running out of the 25 tries of 20 ms is not reported; callers that need certainty check again
  // with holds.
  for (int i = 0; i < 25 && !near(surface.outer_rect(), target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Ends a move on its target. The eased movement's last resize can be
// overtaken by the window manager's answer to an earlier step, leaving the
// window a few pixels short: the rectangle is asked for again until it holds.
// The window counts as arrived once it has held the rectangle for a tenth of
// a second: an answer to an earlier step that comes after the last one
// moves it away again within that time.
bool holds(ZenWindowSurface& surface, const WindowRect& target) {
  for (int i = 0; i < 5; ++i) {
    if (!near(surface.outer_rect(), target)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return near(surface.outer_rect(), target);
}

Status arrive(ZenWindowSurface& surface, const WindowRect& target) {
  // Each failed round asks for the target again. If the window manager insists on another size,
  // the loop gives up after three requests and still returns success, so a stubborn window does
  // not make the whole operation fail; only a failing request does.
  for (int attempt = 0; attempt < 3; ++attempt) {
    settle(surface, target);
    if (holds(surface, target)) return ok_status();
    TRY_STATUS(surface.set_rect(target));
  }
  settle(surface, target);
  return ok_status();
}

// The rectangle a maximized window gets back from the window manager, which
// restores it some time after being asked: until then the window still has
// the maximized one (and keeps it when the manager has nothing to restore).
WindowRect restored_rect(ZenWindowSurface& surface, const WindowRect& maximized) {
  for (int i = 0; i < 50; ++i) {
    Result<bool> still = surface.is_maximized();
    Result<WindowRect> now = surface.outer_rect();
    // Both signs are needed: the maximized flag can drop before the new size arrives, and the size
    // read in between would still be the maximized one. After 50 tries of 20 ms, about a second,
    // the maximized rectangle is used.
    if (still && !still.value() && now && !near(now, maximized)) return now.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return maximized;
}

}  // namespace

Result<records::ZenRestore> zen_window_enter(ZenWindowSurface& surface, const std::optional<records::ZenBounds>& remembered,
                                             bool smooth) {
  Result<bool> maximized_answer = surface.is_maximized();
  // If the state cannot be read, the window is treated as not maximized.
  bool maximized = maximized_answer && maximized_answer.value();
  WindowRect start = TRY(surface.outer_rect());
  ScreenArea screen = TRY(surface.screen());
  WindowRect restore = start;
  // The size from before maximizing is known only to the window manager, so the window is restored
  // once to read it. It is then put back to the maximized rectangle, from which the animation
  // starts.
  if (maximized) {
    TRY_STATUS(surface.set_maximized(false));
    restore = restored_rect(surface, start);
    TRY_STATUS(surface.set_rect(start));
  }
  WindowRect target = zen_enter_target(remembered, screen, surface.work_areas());
  // The minimum size is lowered before the move, or the normal minimum would stop the window from
  // shrinking to the panel.
  TRY_STATUS(surface.set_min_size_logical(k_zen_min_width, k_zen_min_height));
  TRY_STATUS(move_window_smoothly(surface, start, target, smooth));
  TRY_STATUS(arrive(surface, target));
  return records::ZenRestore{restore, maximized};
}

Result<records::ZenBounds> zen_window_exit(ZenWindowSurface& surface, const records::ZenRestore& restore, bool smooth,
                                           int normal_min_width, int normal_min_height) {
  // Read before anything moves, since this panel rectangle is also the result: handed to the next
  // enter as `remembered`, it brings the panel back to the same place.
  WindowRect start = TRY(surface.outer_rect());
  (void)surface.set_keep_above(false);
  ScreenArea screen = TRY(surface.screen());
  WindowRect target = zen_exit_target(restore, screen, surface.work_areas());
  TRY_STATUS(move_window_smoothly(surface, start, target, smooth));
  // The larger minimum size goes back only once the window has its old size:
  // set while the last resize is still on its way to the window manager, it
  // would grow the narrow panel to the minimum and that size would win.
  settle(surface, target);
  TRY_STATUS(surface.set_min_size_logical(normal_min_width, normal_min_height));
  // Raising the minimum can itself cause a resize, so the target is confirmed once more.
  TRY_STATUS(arrive(surface, target));
  // Maximizing comes last; earlier, the moves above would be working on a maximized window.
  if (restore.maximized) TRY_STATUS(surface.set_maximized(true));
  return start;
}

Result<std::optional<records::ZenWiden>> zen_window_widen(ZenWindowSurface& surface, double min_width, bool smooth) {
  WindowRect start = TRY(surface.outer_rect());
  ScreenArea screen = TRY(surface.screen());
  std::optional<WindowRect> target = zen_widen_target(start, min_width, screen);
  // An empty result means nothing was moved, so there is nothing to narrow later.
  if (!target) return std::optional<records::ZenWiden>{};
  TRY_STATUS(move_window_smoothly(surface, start, *target, smooth));
  TRY_STATUS(arrive(surface, *target));
  // The width after is the target's, which may be less than was asked for on a small screen;
  // zen_window_narrow compares the window with it.
  return std::optional<records::ZenWiden>{records::ZenWiden{start.width, target->width}};
}

Result<bool> zen_window_narrow(ZenWindowSurface& surface, const records::ZenWiden& widen, bool smooth) {
  WindowRect start = TRY(surface.outer_rect());
  // False tells the caller that the window was left as it is: after a widening to 900, a width of
  // 902 is still narrowed and 903 is not.
  if (std::llabs(std::int64_t{start.width} - widen.after) > 2) return false;
  ScreenArea screen = TRY(surface.screen());
  std::optional<WindowRect> target = zen_narrow_target(start, widen, screen);
  if (!target) return false;
  TRY_STATUS(move_window_smoothly(surface, start, *target, smooth));
  TRY_STATUS(arrive(surface, *target));
  return true;
}

// --- declarations ------------------------------------------------------------------

namespace {

using commands::AppHandle;
using commands::CallingWindow;

// The minimum size of the first configured window, the one Zen mode set aside.
std::pair<int, int> normal_min_size(const AppHandle& app) {
  const auto& windows = app.app()->config().windows;
  if (windows.empty()) return {800, 520};
  // Width and height fall back separately, so a configuration that sets only one of them keeps it.
  return {windows.front().min_width.value_or(800), windows.front().min_height.value_or(520)};
}

// One geometry change at a time per window: a widening still animating when
// the page asks to leave (or reloads and restores) would otherwise interleave
// its steps with the exit's and leave the window at a mix of both.
std::unique_lock<std::mutex> hold_window_geometry(const std::string& label) {
  // `guard` protects only the map and is released before the wait on the window's own mutex, so a
  // long move in one window does not hold up another. Entries are never erased, which keeps the
  // mutex alive for the lock returned to the caller.
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> per_window;
  std::mutex* own = nullptr;
  {
    std::lock_guard<std::mutex> lock(guard);
    auto& slot = per_window[label];
    if (!slot) slot = std::make_unique<std::mutex>();
    own = slot.get();
  }
  return std::unique_lock<std::mutex>(*own);
}

}  // namespace

ORVEX_COMMAND(zen_window_enter, commands::blocking,
              params(commands::app(), commands::window(), commands::arg<std::optional<records::ZenBounds>>("remembered"),
                     commands::arg<bool>("smooth")),
              [](AppHandle app, CallingWindow caller, std::optional<records::ZenBounds> remembered,
                 bool smooth) -> Result<records::ZenRestore> {
                // Taken before the start rectangle is read and held until the move has ended, so
                // the next command starts from a settled window.
                auto held = hold_window_geometry(caller.label);
                ZenWindowSurface surface(*app.app(), caller.label);
                return zen_window_enter(surface, remembered, smooth);
              });

ORVEX_COMMAND(zen_window_exit, commands::blocking,
              params(commands::app(), commands::window(), commands::arg<records::ZenRestore>("restore"),
                     commands::arg<bool>("smooth")),
              [](AppHandle app, CallingWindow caller, records::ZenRestore restore, bool smooth) -> Result<records::ZenBounds> {
                auto held = hold_window_geometry(caller.label);
                ZenWindowSurface surface(*app.app(), caller.label);
                // The minimum comes from the configuration at the time of leaving; the restore
                // record does not carry it.
                auto [w, h] = normal_min_size(app);
                return zen_window_exit(surface, restore, smooth, w, h);
              });

ORVEX_COMMAND(zen_window_widen, commands::blocking,
              params(commands::app(), commands::window(), commands::arg<double>("minWidth"), commands::arg<bool>("smooth")),
              [](AppHandle app, CallingWindow caller, double min_width,
                 bool smooth) -> Result<std::optional<records::ZenWiden>> {
                // The same lock as for enter and exit: leaving during a widening waits for it to
                // finish.
                auto held = hold_window_geometry(caller.label);
                ZenWindowSurface surface(*app.app(), caller.label);
                return zen_window_widen(surface, min_width, smooth);
              });

ORVEX_COMMAND(zen_window_narrow, commands::blocking,
              params(commands::app(), commands::window(), commands::arg<records::ZenWiden>("widen"),
                     commands::arg<bool>("smooth")),
              [](AppHandle app, CallingWindow caller, records::ZenWiden widen, bool smooth) -> Result<bool> {
                // Once the lock is free the width may have changed, which is why zen_window_narrow
                // compares it again itself.
                auto held = hold_window_geometry(caller.label);
                ZenWindowSurface surface(*app.app(), caller.label);
                return zen_window_narrow(surface, widen, smooth);
              });

ORVEX_COMMAND(zen_window_pin, commands::sync,
              params(commands::app(), commands::window(), commands::arg<bool>("on")),
              [](AppHandle app, CallingWindow caller, bool on) -> Status {
                // No geometry lock here: pinning changes neither size nor position, so it need not
                // wait for a running animation.
                framework::Window* w = app.app() ? app.app()->window(caller.label) : nullptr;
                if (!w) return make_error("window not found: " + caller.label);
                w->set_always_on_top(on);
                return ok_status();
              });

}  // namespace orvex::app
