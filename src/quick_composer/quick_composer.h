// The quick composer: a small always-on-top window, shown and hidden by a
// global shortcut, from which the user starts a session that a workspace
// window then runs. This module owns the composer's state, its shortcut and
// its window; the launch queue, the git popup and the screenshots are the
// sibling modules of this folder.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "records/composer_records.h"

namespace orvex::quick_composer {

inline constexpr char k_composer_label[] = "quick-composer";
inline constexpr char k_composer_page[] = "quick-composer.html";
inline constexpr char k_default_shortcut[] = "Control+Shift+Space";
inline constexpr int k_width = 680;        // logical pixels, always
inline constexpr int k_initial_height = 128;
inline constexpr int k_max_height = 520;
inline constexpr double k_top_share = 0.22;  // of the work area's height, from its top

// A shortcut as the global-shortcut facility has it registered.
struct RegisteredShortcut {
  std::string text;         // as the facility registered it
  std::string accelerator;  // its parsed form: the same keys give the same text
};

// A launch waiting for a workspace window to take and acknowledge it.
struct PendingLaunch {
  std::string id;  // lower-case version 4 UUID
  records::QuickLaunch request;
  std::string target;  // label of the window it is addressed to
};

// Managed state of the quick composer; each member on its own.
struct QuickComposerState {
  std::mutex shortcut_lock;
  std::optional<RegisteredShortcut> shortcut;
  std::mutex queue_lock;
  std::deque<PendingLaunch> queue;
  // True while a screenshot is taken; shortcut presses are then ignored.
  std::atomic<bool> capturing{false};
};

// A shortcut text as the facility reads it, and whether its modifiers hold
// Control, Alt or Super (Shift alone does not count).
struct ParsedShortcut {
  std::string accelerator;
  bool has_command_modifier = false;
};
Result<ParsedShortcut> parse_shortcut(const std::string& text);

// Start-up: the managed states of this folder, the capture clean-up thread
// and the press target of the global shortcuts.
Status quick_composer_start_thread(framework::App& app);

// The main-thread task of a shortcut press: shows the composer (creating it
// the first time) or, when it is visible, hides it with its git popup.
void quick_composer_toggle(framework::App& app);
Result<framework::Window*> quick_composer_create_window(framework::App& app);
// Places the composer on the monitor under the pointer, brings it forward,
// emits "quick_composer_shown" and makes sure the git popup window exists.
void quick_composer_show(framework::App& app, framework::Window& composer);
// Creates whichever of the composer and its git popup is missing, hidden.
Status quick_composer_ensure_windows(framework::App& app);
// Un-minimise, show, focus; each failure is ignored.
void window_bring_to_front(framework::Window& window);
// Hides the composer with its git popup (no result for the popup).
void quick_composer_hide(framework::App& app);

// Where the composer goes on a work area of physical pixels at scale s.
struct Placement {
  int x = 0;
  int y = 0;
};
Placement composer_position(int area_x, int area_y, int area_w, int area_h, double scale);
// The height the page asks for, kept to 1 … 520.
int composer_fit_height(double height);

}  // namespace orvex::quick_composer
