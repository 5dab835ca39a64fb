// The quick composer's git popup: a second small window under (or above) the
// button that opened it, showing the workspace, base or branch picker. The
// composer sends a request, the popup page reports its height, the core
// places and shows the popup, and the outcome goes back to the composer as
// "quick_git_result".
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "json/value.h"
#include "records/composer_records.h"

namespace orvex::quick_composer {

inline constexpr char k_popup_label[] = "quick-composer-git";
inline constexpr int k_popup_width = 320;     // logical pixels
inline constexpr int k_popup_max_height = 520;
inline constexpr int k_popup_gap = 6;

// Managed state: the request shown and the one waiting for its result, each
// behind its own lock; the two are never held together.
struct PopupState {
  std::mutex shown_lock;
  std::optional<std::string> shown_id;
  std::mutex pending_lock;
  std::optional<records::GitPopupRequest> pending;
};

// How the picker is closed: for one request id only, with a choice, giving
// the composer the focus back, and whether to tell a click on the picker's
// own button.
struct CloseRequest {
  std::optional<std::string> id;
  std::optional<json::Value> choice;
  bool restore_focus = false;
  bool report_trigger = false;
};

// The popup window, built hidden and owned by the composer when missing.
Result<framework::Window*> quick_git_ensure_popup(framework::App& app, framework::Window& composer);
// Closes the picker: hides the popup and answers the taken request (main thread).
void quick_git_popup_close(framework::App& app, const CloseRequest& close);
// The popup window's focus-lost handler.
void quick_git_focus_lost(framework::App& app);

// Where the popup goes, in physical pixels: below the anchor, or above it
// when it does not fit under it, kept inside the work area.
struct PopupFrame {
  int x = 0, y = 0, width = 0, height = 0;
};
PopupFrame popup_frame(const records::Anchor& anchor, double height, int composer_x, int composer_y, double scale,
                       int area_x, int area_y, int area_w, int area_h);
// A request the core can serve: an id, a finite anchor and a choice with a cwd.
bool valid_popup_request(const records::GitPopupRequest& request);

}  // namespace orvex::quick_composer
