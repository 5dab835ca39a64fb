/*
 * Runs one git picker at a time, from the composer's request to the answer sent back. Opening
 * stores the request as pending and emits it; the popup page then reports a height, which places
 * the window and shows it. Completing, losing focus or finding the composer hidden all end in
 * quick_git_popup_close, which takes the pending request and emits the result. The commands check
 * the calling window's label and pass window work to the main thread. The shown id tells a popup
 * already on screen from one still waiting for its first height.
 */
#include "quick_composer/git_popup.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "app_services/window.h"
#include "commands/command.h"
#include "framework/window.h"
#include "json/codec.h"
#include "quick_composer/monitors.h"
#include "quick_composer/on_main.h"
#include "quick_composer/quick_composer.h"

namespace orvex::quick_composer {

bool valid_popup_request(const records::GitPopupRequest& request) {
  if (request.id.empty()) return false;
  const records::Anchor& a = request.anchor;
  for (double v : {a.x, a.y, a.width, a.height})
    if (!std::isfinite(v)) return false;
  if (!request.choice.is_object()) return false;
  const json::Value* cwd = request.choice.find("cwd");
  // The type is tested before as_string is called, and an empty folder is refused like a missing
  // one.
  return cwd && cwd->is_string() && !cwd->as_string().empty();
}

// Anchor and height come in logical pixels relative to the composer, while the composer position
// and the work area are physical, so the former are scaled first. With scale 2, anchor y 100 and
// height 30, composer_y 50 and popup height 200, the lower position is 200 + 50 + 60 + 12 = 322
// and the popup is 400 high. It fits in an area 1080 high; in one 700 high it would go above at
// -162, which is then moved to 0.
PopupFrame popup_frame(const records::Anchor& anchor, double height, int composer_x, int composer_y, double scale,
                       int area_x, int area_y, int area_w, int area_h) {
  double h = std::clamp(height, 1.0, double{k_popup_max_height});
  double s = std::max(scale, 0.1);
  // The size is cut to the work area before the position is worked out. The inner max keeps the
  // upper bound from going below 0, since std::clamp is undefined when its bounds are reversed.
  int width = std::clamp(saturate(k_popup_width * s), 0, std::max(0, area_w));
  int high = std::clamp(saturate(h * s), 0, std::max(0, area_h));
  double x = anchor.x * s + composer_x;
  // The right limit is applied first and the left edge last, so the left edge wins. In an area
  // from 0 to 1920, a popup 640 wide wanted at 1500 moves to 1280.
  x = std::min(std::max(x, double(area_x)), std::max(double(area_x), double(area_x) + area_w - width));
  double below = anchor.y * s + composer_y + anchor.height * s + k_popup_gap * s;
  double y = double(area_y) + area_h >= below + high ? below : anchor.y * s + composer_y - k_popup_gap * s - high;
  y = std::min(std::max(y, double(area_y)), std::max(double(area_y), double(area_y) + area_h - high));
  return {saturate(x), saturate(y), width, high};
}

// An existing popup is returned as it is, so the configuration below applies just to the first
// opening or after the window has gone. The new window stays hidden, because its height is not
// known until the page reports it.
Result<framework::Window*> quick_git_ensure_popup(framework::App& app, framework::Window& composer) {
  if (framework::Window* popup = app.window(k_popup_label)) return popup;
  framework::WindowConfig config;
  config.label = k_popup_label;
  config.url = std::string(k_composer_page) + "?popup=git";
  config.title = "Choose workspace";
  config.width = k_popup_width;
  // A placeholder: place_popup sets the real height before the popup is brought to the front.
  config.height = 1;
  // Frameless, so the user cannot resize it; resizable for GTK, which
  // otherwise keeps the window at its page's natural height.
  config.resizable = true;
  config.decorations = false;
  // Follows the same test as the background chosen in make_shortcut_window, so window and backdrop
  // agree on whether they are see-through.
  config.transparent = screen_composited();
  config.visible = false;
  config.focused = false;
  config.skip_taskbar = true;
  config.always_on_top = true;
  app::leave_out_terminal_output(config);
  framework::Window* popup = TRY(app.create_window(config));
  make_shortcut_window(*popup);
  // Marks the popup as belonging to the composer, so the window manager can keep it above that
  // window.
  gtk_window_set_transient_for(popup->gtk_window(), composer.gtk_window());
  popup->hide();
  return popup;
}

namespace {

// Works in physical pixels when the composer's monitor is known, and otherwise falls back to a
// centred window.
void place_popup(framework::Window& composer, framework::Window& popup, const records::Anchor& anchor, double height) {
  std::optional<WorkArea> area = monitor_of_window(composer);
  if (!area) {
    centre_window(popup);
    // set_size takes logical pixels, so the height is limited here without applying a scale.
    popup.set_size(k_popup_width, static_cast<int>(std::clamp(height, 1.0, double{k_popup_max_height})));
    return;
  }
  std::optional<std::pair<int, int>> at = outer_position_physical(composer);
  if (!at) return;
  PopupFrame f = popup_frame(anchor, height, at->first, at->second, window_scale(composer), area->x, area->y,
                             area->width, area->height);
  resize_physical(popup, f.width, f.height);
  move_physical(popup, f.x, f.y);
}

// Names the button under the pointer, so the composer can tell that a click which took the focus
// away landed on the picker's own button. The result is null when the pointer is elsewhere or its
// position is unknown. Edges count as inside: with scale 2, a composer at x 100 and an anchor at x
// 10 of width 40, the range is 120 to 200.
json::Value trigger_kind(framework::Window& composer, const records::GitPopupRequest& taken) {
  std::optional<std::pair<int, int>> cursor = pointer_position();
  std::optional<std::pair<int, int>> at = outer_position_physical(composer);
  if (!cursor || !at) return json::Value();
  double s = window_scale(composer);
  double left = taken.anchor.x * s + at->first, top = taken.anchor.y * s + at->second;
  double right = left + taken.anchor.width * s, bottom = top + taken.anchor.height * s;
  bool inside = cursor->first >= left && cursor->first <= right && cursor->second >= top && cursor->second <= bottom;
  if (!inside) return json::Value();
  return json::Value(std::string(json::enum_name(taken.kind)));
}

}  // namespace

// Taking the request out under the lock means it is answered at most once: a second close finds
// nothing pending and emits no result. The locks are released before any window is touched or
// event emitted.
void quick_git_popup_close(framework::App& app, const CloseRequest& close) {
  auto state = app.state<PopupState>();
  if (!state) return;
  std::optional<records::GitPopupRequest> taken;
  {
    std::lock_guard lock(state->pending_lock);
    // A close that names an id must match the pending one, so a late answer to an earlier request
    // leaves a newer picker open. Without an id, whatever is pending is closed.
    if (close.id && (!state->pending || state->pending->id != *close.id)) return;
    taken = std::move(state->pending);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    state->pending.reset();
  }
  {
    std::lock_guard lock(state->shown_lock);
    // Cleared before the popup is hidden, so that a focus loss caused by the hiding is ignored in
    // quick_git_focus_lost.
    state->shown_id.reset();
  }
  if (framework::Window* popup = app.window(k_popup_label)) popup->hide();
  framework::Window* composer = app.window(k_composer_label);
  if (!taken || !composer) return;
  // A composer that is already hidden stays hidden, even when the focus was to be restored.
  if (close.restore_focus && composer->is_visible()) window_bring_to_front(*composer);
  json::Object result;
  result.set("id", json::Value(taken->id));
  // Closing without a choice sends null, which is how the composer sees a cancelled picker.
  result.set("choice", close.choice.value_or(json::Value()));
  result.set("restoreFocus", json::Value(close.restore_focus));
  result.set("triggerKind", close.report_trigger ? trigger_kind(*composer, *taken) : json::Value());
  app.emit("quick_git_result", json::to_text(json::Value(std::move(result))));
}

void quick_git_focus_lost(framework::App& app) {
  auto state = app.state<PopupState>();
  framework::Window* popup = app.window(k_popup_label);
  if (!state || !popup) return;
  {
    std::lock_guard lock(state->shown_lock);
    // Until the first fit has recorded the id, a focus change says nothing about the user leaving
    // the picker.
    if (!state->shown_id) return;
  }
  // The state is read again here, so a notice that arrives after the popup has regained the focus
  // does not close it.
  if (!popup->is_visible() || popup->is_focused()) return;
  // No id and no choice: whatever is pending is cancelled. The composer is not pulled forward,
  // since the user may have moved to another window, but the button under the pointer is reported.
  quick_git_popup_close(app, CloseRequest{std::nullopt, std::nullopt, false, true});
}

// --- commands --------------------------------------------------------------------

namespace {

using commands::AppHandle;
using commands::CallingWindow;

// Runs some time after the page's report, so it checks again that the request is still pending and
// the composer still visible.
void fit_on_main(framework::App& app, const std::string& id, double height) {
  auto state = app.state<PopupState>();
  if (!state) return;
  std::optional<records::GitPopupRequest> pending;
  {
    std::lock_guard lock(state->pending_lock);
    // Copied so that the lock is free during the window calls. quick_git_popup_close takes the
    // same non-recursive mutex and would deadlock if it were still held.
    pending = state->pending;
  }
  if (!pending || pending->id != id) return;
  framework::Window* composer = app.window(k_composer_label);
  if (!composer) return;
  if (!composer->is_visible()) {
    quick_git_popup_close(app, CloseRequest{});
    return;
  }
  framework::Window* popup = app.window(k_popup_label);
  if (!popup) return;
  place_popup(*composer, *popup, pending->anchor, height);
  {
    std::lock_guard lock(state->shown_lock);
    // A later height for the same request just resizes and moves the popup. Raising it on each
    // report could take the focus back from another window.
    if (state->shown_id == id) return;
    state->shown_id = id;
  }
  window_bring_to_front(*popup);
}

}  // namespace

ORVEX_COMMAND(quick_git_open, commands::async,
              params(commands::app(), commands::webview_window(), commands::arg<records::GitPopupRequest>("request")),
              [](AppHandle app, CallingWindow caller, records::GitPopupRequest request) -> Status {
                if (caller.label != k_composer_label) return make_error("Only the quick composer can open this picker.");
                if (!valid_popup_request(request)) return make_error("Invalid picker request.");
                // Windows are handled on the main thread, so the command waits there for the
                // outcome and can return its error to the composer.
                framework::App* a = app.app();
                Result<bool> done = wait_on_main<bool>(
                    *a,
                    [a, request = std::move(request)]() -> Result<bool> {
                      framework::Window* composer = a->window(k_composer_label);
                      if (!composer || !composer->is_visible()) return make_error("The composer is no longer visible.");
                      // The window is made sure of before the pending request is replaced, so a
                      // failure here leaves the earlier state untouched.
                      TRY_STATUS(quick_git_ensure_popup(*a, *composer));
                      auto state = a->state<PopupState>();
                      if (!state) return make_error("the git picker is not set up");
                      {
                        std::lock_guard lock(state->pending_lock);
                        state->pending = request;
                      }
                      {
                        std::lock_guard lock(state->shown_lock);
                        // Forgetting the shown id makes the next fit bring the popup forward, even
                        // if the new request repeats the old id.
                        state->shown_id.reset();
                      }
                      std::string payload = TRY(json::to_json(request));
                      a->emit("quick_git_request", std::move(payload));
                      return true;
                    },
                    "Picker window did not open.");
                if (!done) return make_error(done.error());
                return ok_status();
              });

// Gives a popup page the pending request on demand, so a page that loads after the event was
// emitted can still find it. The copy is made while the lock is held.
ORVEX_COMMAND(quick_git_state, commands::sync, params(commands::webview_window(), commands::state<PopupState>("state")),
              [](CallingWindow caller, PopupState& state) -> Result<std::optional<records::GitPopupRequest>> {
                if (caller.label != k_popup_label) return make_error("Only the picker can read its state.");
                std::lock_guard lock(state.pending_lock);
                return state.pending;
              });

ORVEX_COMMAND(quick_git_fit, commands::sync,
              params(commands::app(), commands::webview_window(), commands::arg<std::string>("id"),
                     commands::arg<double>("height")),
              [](AppHandle app, CallingWindow caller, std::string id, double height) -> Status {
                // A report from another window, or a height that is NaN or infinite, is dropped
                // without an error.
                if (caller.label != k_popup_label || !std::isfinite(height)) return ok_status();
                framework::App* a = app.app();
                // Success means that the fit has been queued, not that the popup is already
                // placed.
                if (!a->post_to_main([a, id = std::move(id), height] { fit_on_main(*a, id, height); }))
                  return make_error("the event loop has ended");
                return ok_status();
              });

ORVEX_COMMAND(quick_git_complete, commands::sync,
              params(commands::app(), commands::webview_window(), commands::arg<std::string>("id"),
                     commands::arg<std::optional<json::Value>>("choice"), commands::arg<bool>("restoreFocus")),
              [](AppHandle app, CallingWindow caller, std::string id, std::optional<json::Value> choice,
                 bool restore_focus) -> Status {
                if (caller.label != k_popup_label && caller.label != k_composer_label)
                  return make_error("Invalid picker window.");
                // A JSON null and a missing choice are treated alike, as no choice.
                if (choice && choice->is_null()) choice.reset();
                framework::App* a = app.app();
                // The id is passed on, so this closes just the request the page was answering. The
                // trigger is not reported, since an explicit answer is not a click outside.
                CloseRequest close{std::move(id), std::move(choice), restore_focus, false};
                if (!a->post_to_main([a, close = std::move(close)] { quick_git_popup_close(*a, close); }))
                  return make_error("the event loop has ended");
                return ok_status();
              });

ORVEX_COMMAND(quick_composer_dismiss, commands::sync, params(commands::app(), commands::webview_window()),
              [](AppHandle app, CallingWindow caller) -> Status {
                if (caller.label != k_composer_label) return make_error("Invalid composer window.");
                framework::App* a = app.app();
                if (!a->post_to_main([a] { quick_composer_hide(*a); })) return make_error("the event loop has ended");
                return ok_status();
              });

}  // namespace orvex::quick_composer
