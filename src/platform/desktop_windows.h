// The X11 desktop as the phone's computer controls and the quick composer's
// screenshot see it: the application windows of the taskbar (EWMH), actions
// on them, the display's power, the time of the last input, a capture of the
// whole screen and a watch on the clipboard and the Escape key. Each call
// opens its own connection to $DISPLAY and closes it before it returns; a
// ClipboardWatch keeps its own while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

struct AppWindow {
  std::string title;  // at most 255 characters' worth, invalid UTF-8 replaced
  std::uint64_t window = 0;
  std::uint32_t pid = 0;
};

// The window manager's client list, topmost first: normal windows without
// WM_TRANSIENT_FOR, not skip-taskbar, on the current desktop or on every
// desktop, with a title and a _NET_WM_PID; minimized ones stay.
Result<std::vector<AppWindow>> app_windows();

enum class WindowAction { minimize, maximize, close, activate };
// minimize: XIconifyWindow; maximize: the two _NET_WM_STATE_MAXIMIZED_*
// states added and the window raised; close: _NET_CLOSE_WINDOW; activate:
// _NET_ACTIVE_WINDOW (a minimized window comes back).
Status window_act(std::uint64_t window, WindowAction action);

// The display off (DPMS off; where the server lacks DPMS, as Xvfb does, the
// screen saver forced on), and on again by a synthetic pointer move of +1
// and −1 pixel.
Status monitor_power_off();
Status monitor_power_on();

// Milliseconds since start-up (monotonic clock) less the X server's idle
// time, in 32 bits: changes only when someone uses the mouse or keyboard.
std::optional<std::uint32_t> last_input_tick();

struct ScreenImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgb;  // width × height × 3 bytes, rows top-down
};
// The root window's pixels: "No screen to capture" without a display,
// "Couldn't read the screen" when the server refuses the read.
Result<ScreenImage> capture_screen();

// Counts the changes of the CLIPBOARD selection's owner (XFixes selection
// notifications) from the moment it is opened, and tells whether Escape was
// pressed since it was last asked (every key press on the display, from the
// input extension's raw events, so a tap between two asks counts; without
// the extension, whether Escape went down between the two asks). Used by one
// thread at a time.
class ClipboardWatch {
 public:
  // "This computer has no desktop display open", or "The desktop display
  // cannot report clipboard changes" without the XFixes extension.
  static Result<std::unique_ptr<ClipboardWatch>> open();
  ~ClipboardWatch();
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  // The owner changes seen since open().
  std::uint64_t changes();
  // An Escape press since the last call (since open() for the first): one
  // already held when the watch opened does not count.
  bool escape_pressed();

 private:
  struct Connection;
  explicit ClipboardWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace orvex::platform
