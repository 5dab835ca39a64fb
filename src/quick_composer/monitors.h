// Monitor queries of the shortcut windows (quick composer, git popup, share
// bar): work areas in physical pixels and the scale factor. Main thread only.
#pragma once

#include <optional>
#include <vector>

namespace orvex::framework {
class Window;
}

namespace orvex::quick_composer {

struct WorkArea {
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scale = 1.0;
};

// The monitor under the mouse pointer.
std::optional<WorkArea> monitor_under_pointer();
// The monitor that holds the window.
std::optional<WorkArea> monitor_of_window(framework::Window& window);
std::optional<WorkArea> primary_monitor();
std::vector<WorkArea> all_monitors();
// The pointer position in physical pixels.
std::optional<std::pair<int, int>> pointer_position();

// The window's outer position in physical pixels, and its scale factor.
std::optional<std::pair<int, int>> outer_position_physical(framework::Window& window);
double window_scale(framework::Window& window);
// Outer position and inner size in physical pixels.
void move_physical(framework::Window& window, int x, int y);
void resize_physical(framework::Window& window, int width, int height);
// Whether the display composites windows (see-through windows show what
// lies behind them); the shortcut windows are transparent only then.
bool screen_composited();
inline constexpr unsigned char k_opaque_backdrop[3] = {24, 24, 27};
// Keeps a frameless shortcut window on every desktop and off the pager, with
// a transparent backdrop, or an opaque one where nothing composites.
void make_shortcut_window(framework::Window& window);
void centre_window(framework::Window& window);

// A rounded double kept to the signed 32-bit range.
int saturate(double value);

}  // namespace orvex::quick_composer
