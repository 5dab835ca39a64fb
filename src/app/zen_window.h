// The window side of Zen mode: the calling window becomes a tall panel at
// the right edge of its screen, widens and narrows on request, and goes back
// where it was. Geometry is in physical pixels of the outer (framed) window
// rectangle unless a value is called logical.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.h"
#include "records/composer_records.h"
#include "records/window_geometry.h"

namespace orvex::framework {
class App;
class Window;
}  // namespace orvex::framework

namespace orvex::app {

// An outer window rectangle in physical pixels: the record the commands exchange.
using WindowRect = records::ZenBounds;

// A monitor's work area (its rectangle without panels) and scale factor.
struct ScreenArea {
  WindowRect work;
  double scale = 1.0;
};

inline constexpr char k_no_screen[] = "No screen found for the window.";
inline constexpr char k_could_not_move[] = "Could not move the window.";
inline constexpr int k_zen_min_width = 360;   // logical
inline constexpr int k_zen_min_height = 420;  // logical
inline constexpr int k_normal_min_width = 720;
inline constexpr int k_normal_min_height = 520;

// --- geometry -------------------------------------------------------------------

// A double as a pixel count: rounded half away from zero, clamped to 0 … 2^32 − 1.
std::uint32_t to_pixels(double value);
bool rect_mostly_on_screens(const WindowRect& rect, const std::vector<WindowRect>& areas);
// The default panel: a quarter of the work area or 360 logical pixels, the
// larger, at most the whole width; flush right, full height.
WindowRect default_zen_panel(const ScreenArea& screen);
WindowRect zen_enter_target(const std::optional<records::ZenBounds>& remembered, const ScreenArea& screen,
                            const std::vector<WindowRect>& areas);
WindowRect zen_exit_target(const records::ZenRestore& restore, const ScreenArea& screen,
                           const std::vector<WindowRect>& areas);
// The widened panel keeping its right edge, or nothing when it is wide enough.
std::optional<WindowRect> zen_widen_target(const WindowRect& start, double min_width_logical, const ScreenArea& screen);
// Back to the width before widening, or nothing when the panel was resized since.
std::optional<WindowRect> zen_narrow_target(const WindowRect& start, const records::ZenWiden& widen,
                                            const ScreenArea& screen);
// The rectangle at progress p (0 … 1) of the eased move, ease-out cubic.
WindowRect eased_rect(const WindowRect& from, const WindowRect& to, double p);

// --- the window ------------------------------------------------------------------

// One window as the Zen commands use it. Every call blocks the calling thread
// until the main thread has carried it out; never call from the main thread.
class ZenWindowSurface {
 public:
  ZenWindowSurface(framework::App& app, std::string label) : app_(app), label_(std::move(label)) {}

  Result<bool> is_maximized();
  Result<WindowRect> outer_rect();
  Result<ScreenArea> screen();
  std::vector<WindowRect> work_areas();
  Status set_rect(const WindowRect& rect);
  Status set_maximized(bool on);
  Status set_min_size_logical(int width, int height);
  Status set_keep_above(bool on);

 private:
  framework::App& app_;
  std::string label_;
};

// Moves once, or in an eased 240 ms movement of about fifteen steps.
Status move_window_smoothly(ZenWindowSurface& surface, const WindowRect& from, const WindowRect& to, bool smooth);

Result<records::ZenRestore> zen_window_enter(ZenWindowSurface& surface, const std::optional<records::ZenBounds>& remembered,
                                             bool smooth);
Result<records::ZenBounds> zen_window_exit(ZenWindowSurface& surface, const records::ZenRestore& restore, bool smooth,
                                           int normal_min_width = k_normal_min_width,
                                           int normal_min_height = k_normal_min_height);
Result<std::optional<records::ZenWiden>> zen_window_widen(ZenWindowSurface& surface, double min_width, bool smooth);
Result<bool> zen_window_narrow(ZenWindowSurface& surface, const records::ZenWiden& widen, bool smooth);

}  // namespace orvex::app
