/*
 * Wraps GTK and GDK calls so that the quick composer can place windows in physical pixels. GDK
 * reports positions and sizes in logical pixels, which are multiplied by an integer scale on the
 * way in and divided by it on the way out. Queries that find no display, pointer or monitor return
 * an empty result, which callers must handle.
 */
#include "quick_composer/monitors.h"

#include <gtk/gtk.h>

#include <cmath>
#include <limits>

#include "framework/window.h"

namespace orvex::quick_composer {

namespace {

// Scales all four values, so a work area of 1920 by 1080 at scale 2 becomes 3840 by 2160. The
// scale is kept at 1 or more.
WorkArea area_of(GdkMonitor* monitor) {
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return {r.x * s, r.y * s, r.width * s, r.height * s, static_cast<double>(s)};
}

GdkWindow* gdk_of(framework::Window& w) { return gtk_widget_get_window(GTK_WIDGET(w.gtk_window())); }

}  // namespace

// Converting a double outside the range of int is undefined, so NaN becomes 0 and larger values
// stop at the limits: 1e12 gives the highest int. Halves round away from zero, so 2.5 gives 3.
int saturate(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

std::optional<std::pair<int, int>> pointer_position() {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  // The scale is that of the monitor under the pointer, with 1 when none is found, so a position
  // is still returned.
  int s = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  return std::make_pair(x * s, y * s);
}

std::optional<WorkArea> monitor_under_pointer() {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  if (!m) return std::nullopt;
  return area_of(m);
}

std::optional<WorkArea> monitor_of_window(framework::Window& window) {
  GdkDisplay* d = gdk_display_get_default();
  GdkWindow* g = gdk_of(window);
  // A window that has not been realized has no GdkWindow yet; the result is then empty, and
  // place_popup centres the popup instead.
  GdkMonitor* m = d && g ? gdk_display_get_monitor_at_window(d, g) : nullptr;
  if (!m) return std::nullopt;
  return area_of(m);
}

std::optional<WorkArea> primary_monitor() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  // A display may name no primary monitor, in which case the first one stands in.
  if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return std::nullopt;
  return area_of(m);
}

std::vector<WorkArea> all_monitors() {
  std::vector<WorkArea> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0; d && i < gdk_display_get_n_monitors(d); ++i) out.push_back(area_of(gdk_display_get_monitor(d, i)));
  return out;
}

double window_scale(framework::Window& window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.gtk_window())));
}

// The inverse of move_physical, using the window's own scale and not that of a monitor.
std::optional<std::pair<int, int>> outer_position_physical(framework::Window& window) {
  int x = 0, y = 0;
  gtk_window_get_position(window.gtk_window(), &x, &y);
  double s = window_scale(window);
  return std::make_pair(saturate(x * s), saturate(y * s));
}

void move_physical(framework::Window& window, int x, int y) {
  double s = window_scale(window);
  // GTK takes whole logical pixels, so an odd physical position can shift slightly: 101 at scale 2
  // is 50.5, which rounds to 51 and lands at 102.
  gtk_window_move(window.gtk_window(), saturate(x / s), saturate(y / s));
}

void resize_physical(framework::Window& window, int width, int height) {
  double s = window_scale(window);
  // Each side is at least 1, which also covers the zero size popup_frame gives for an empty work
  // area.
  window.set_size(std::max(1, saturate(width / s)), std::max(1, saturate(height / s)));
}

bool screen_composited() {
  GdkScreen* screen = gdk_screen_get_default();
  // Without a default screen the answer is false, which leads to the opaque backdrop.
  return screen && gdk_screen_is_composited(screen);
}

void make_shortcut_window(framework::Window& window) {
  GtkWindow* w = window.gtk_window();
  gtk_window_set_skip_pager_hint(w, TRUE);
  // GTK expects this hint before the window is first shown, so this function is to be called while
  // the window is still hidden.
  gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
  // Keeps the window present on every virtual desktop.
  gtk_window_stick(w);
  // Without a compositor nothing clears what lies behind a see-through
  // window, and every new frame is blended over the last one: such a
  // display gets an opaque backdrop instead.
  if (screen_composited()) window.set_background_color(0, 0, 0, 0);
  else window.set_background_color(k_opaque_backdrop[0], k_opaque_backdrop[1], k_opaque_backdrop[2], 255);
}

void centre_window(framework::Window& window) { gtk_window_set_position(window.gtk_window(), GTK_WIN_POS_CENTER); }

}  // namespace orvex::quick_composer
