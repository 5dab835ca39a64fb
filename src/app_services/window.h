// Workspace windows: the windows that show the workspace (the "main" window
// and those opened later from its configuration), told apart from the quick
// composer, the share bar and the orvo chat windows by their labels.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::app {

// False for "share-bar", "orvo-chat", "quick-composer", "quick-composer-git"
// and every label beginning "orvo-chat-"; true for every other label.
bool is_workspace_window_label(std::string_view label);

// Terminal output ("pty-data") is for the pages that show terminals: a
// small window (the quick composer, its git popup, the share bar) shows
// none, so its configuration leaves that event out.
void leave_out_terminal_output(framework::WindowConfig& config);

// Open workspace windows sorted by label in byte order (main thread).
std::vector<framework::Window*> workspace_windows(framework::App& app);

// A new workspace window from the "main" configuration: focused and visible
// as "window-{n}" with the flag, hidden as "quick-session-{uuid}" without.
// Callable from any thread (the window is made on the main thread).
Result<framework::Window*> open_workspace_window(framework::App& app, bool focus);
// The same under a given label (a rebuild), no number taken.
Result<framework::Window*> rebuild_workspace_window(framework::App& app, const std::string& label, bool focus);
Result<framework::Window*> build_workspace_window(framework::App& app, framework::WindowConfig config, bool focus);

// Unminimizes and shows every workspace window and focuses the first; with
// none, opens a focused one.
Status focus_workspace_windows(framework::App& app);
// At start: unless a workspace window is visible, focus_workspace_windows.
void show_startup_window(framework::App& app);

// No frame, a transparent background.
void apply_window_glass(framework::Window& window);
void set_window_background(framework::Window& window, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a);

// Glass on: frameless and transparent (the acrylic backdrop has no
// counterpart here). Glass off: an opaque background of the colour. Always
// answers false.
bool set_window_glass_enabled(framework::Window& window, bool enabled, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b);

// Sends the window the unminimize, show and focus requests.
void bring_window_forward(framework::Window& window);

}  // namespace orvex::app
