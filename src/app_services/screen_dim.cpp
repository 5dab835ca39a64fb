// GTK is single-threaded, so the overlays live on the main thread: the level
// setter stores the level and posts the work to the main loop, where the
// dimmer creates, changes and destroys the windows. Several quick changes may
// collapse into one, because the level is read when the posted work runs.
//
// The overlays are only see-through under a compositing manager: without one
// X paints them solid black, so dimming is refused then, and overlays already
// shown go away when the compositing manager does.
//
// They are override-redirect windows (outside the window manager's stacking,
// which would keep a later "always on top" window above them), raised every
// 2 s above whatever was raised since, one over each RandR monitor: GDK's
// monitor list leaves out a monitor that holds no output of its own (one made
// with `xrandr --setmonitor`).
#include "app_services/screen_dim.h"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status  // Xlib's, which would hide the result type

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/app.h"

namespace orvex::app {
namespace {

std::atomic<std::uint8_t> g_level{0};
std::mutex g_start_lock;
// Set under g_start_lock; read without it only to word an error.
std::atomic<bool> g_started{false};

constexpr guint k_raise_interval_ms = 2000;

// Main thread only.
bool screen_is_composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

// The same from any thread: asked on the main loop and waited for; nullopt
// when the loop does not answer.
std::optional<bool> screen_is_composited(framework::App& app) {
  if (app.on_main_thread()) return screen_is_composited();
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> composited = answer->get_future();
  if (!app.post_to_main([answer] { answer->set_value(screen_is_composited()); })) return std::nullopt;
  if (composited.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return composited.get();
}

// Owns every overlay; main thread only. Started once and kept for the
// process's life, like the signal and timer it holds.
class ScreenDimmer {
 public:
  static ScreenDimmer& instance() {
    static ScreenDimmer* dimmer = new ScreenDimmer();
    return *dimmer;
  }

  void apply() {
    std::uint8_t level = g_level.load();
    if (level == 0 || !screen_is_composited()) {
      destroy_all();
      return;
    }
    double opacity = screen_dim_alpha(level) / 255.0;
    if (!overlays_.empty()) {
      for (GtkWidget* w : overlays_) set_opacity(w, screen_dim_alpha(level), opacity);
      return;
    }
    for (const GdkRectangle& r : monitor_rects()) overlays_.push_back(make_overlay(r, screen_dim_alpha(level), opacity));
  }

 private:
  ScreenDimmer() {
    if (GdkScreen* screen = gdk_screen_get_default())
      g_signal_connect(screen, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                         static_cast<ScreenDimmer*>(self)->queue_rebuild();
                       }),
                       this);
    if (GdkScreen* screen = gdk_screen_get_default())
      g_signal_connect(screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                         auto* d = static_cast<ScreenDimmer*>(self);
                         if (!screen_is_composited()) {
                           g_level.store(0);
                           d->destroy_all();
                         }
                       }),
                       this);
    g_timeout_add(k_raise_interval_ms, [](gpointer self) -> gboolean {
      static_cast<ScreenDimmer*>(self)->raise_all();
      return G_SOURCE_CONTINUE;
    }, this);
  }

  // Each monitor's whole rectangle (panels included): the X server's RandR
  // monitors where it lists them, else (another display system, or an X
  // server without RandR 1.5) GDK's. A monitor without a readable geometry
  // (every output turned off, say) is skipped: RandR's answer stands even
  // when it holds no monitor, for GDK would then make up one over the whole
  // screen, which is no monitor at all.
  static std::vector<GdkRectangle> monitor_rects() {
    std::vector<GdkRectangle> rects;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return rects;
    if (GDK_IS_X11_DISPLAY(display)) {
      Display* x = gdk_x11_display_get_xdisplay(display);
      int event_base = 0, error_base = 0, major = 0, minor = 0;
      const bool listed = XRRQueryExtension(x, &event_base, &error_base) && XRRQueryVersion(x, &major, &minor) &&
                          (major > 1 || (major == 1 && minor >= 5));
      if (listed) {
        int n = 0;
        // No list at all when the server has no monitor to name.
        if (XRRMonitorInfo* monitors = XRRGetMonitors(x, DefaultRootWindow(x), True, &n)) {
          for (int i = 0; i < n; ++i)
            if (monitors[i].width > 0 && monitors[i].height > 0)
              rects.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
          XRRFreeMonitors(monitors);
        }
        return rects;
      }
    }
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor) continue;
      GdkRectangle r;
      gdk_monitor_get_geometry(monitor, &r);
      if (r.width > 0 && r.height > 0) rects.push_back(r);
    }
    return rects;
  }

  // The change signal only queues the rebuild; it runs once the current
  // event is handled, however many signals came meanwhile.
  void queue_rebuild() {
    if (rebuild_queued_) return;
    rebuild_queued_ = true;
    g_idle_add([](gpointer self) -> gboolean {
      auto* d = static_cast<ScreenDimmer*>(self);
      d->rebuild_queued_ = false;
      d->destroy_all();
      d->apply();
      return G_SOURCE_REMOVE;
    }, this);
  }

  // Puts the overlays back on top of windows raised above them since.
  void raise_all() {
    for (GtkWidget* w : overlays_)
      if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_raise(gw);
  }

  void destroy_all() {
    std::vector<GtkWidget*> overlays;
    overlays.swap(overlays_);
    for (GtkWidget* w : overlays) gtk_widget_destroy(w);
  }

  static GtkWidget* make_overlay(const GdkRectangle& r, std::uint8_t alpha, double opacity) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWindow* win = GTK_WINDOW(w);
    gtk_window_set_title(win, k_screen_dim_title);
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
    gtk_window_set_accept_focus(win, FALSE);
    gtk_window_set_focus_on_map(win, FALSE);
    gtk_window_set_resizable(win, FALSE);
    gtk_widget_set_app_paintable(w, TRUE);
    g_signal_connect(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgb(cr, 0, 0, 0);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);
    gtk_window_move(win, r.x, r.y);
    gtk_widget_set_size_request(w, r.width, r.height);
    gtk_window_set_default_size(win, r.width, r.height);
    gtk_widget_realize(w);
    // An empty input shape: every click and hover reaches the window below.
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(w, none);
    cairo_region_destroy(none);
    set_opacity(w, alpha, opacity);
    gtk_widget_show(w);
    return w;
  }

  // The widget's opacity, and the window manager's property written exactly
  // (alpha × 0x01010101), which GTK's own rounding of the fraction can miss.
  static void set_opacity(GtkWidget* w, std::uint8_t alpha, double opacity) {
    gtk_widget_set_opacity(w, opacity);
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) return;
    gulong value = static_cast<gulong>(alpha) * 0x01010101u;
    gdk_property_change(gw, gdk_atom_intern_static_string("_NET_WM_WINDOW_OPACITY"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(&value), 1);
  }

  std::vector<GtkWidget*> overlays_;  // in monitor order
  bool rebuild_queued_ = false;
};

}  // namespace

std::uint8_t clamp_screen_dim_level(int level) {
  return static_cast<std::uint8_t>(std::clamp(level, 0, k_screen_dim_max_level));
}

std::uint8_t screen_dim_alpha(std::uint8_t level) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(level) * 255u / 100u);
}

std::uint8_t screen_dim_level() { return g_level.load(); }

Status set_screen_dim_level(framework::App& app, int level) {
  std::uint8_t wanted = clamp_screen_dim_level(level);
  if (wanted != 0) {
    // Checked before the level is stored: a refused level dims nothing, so
    // the level read back stays what it was.
    std::optional<bool> composited = screen_is_composited(app);
    if (!composited) return make_error(g_started ? "Couldn't change the dimming" : "Couldn't start dimming");
    if (!*composited) return make_error("Dimming isn't available");
  }
  g_level.store(wanted);
  std::lock_guard<std::mutex> lock(g_start_lock);
  if (!g_started) {
    if (g_level.load() == 0) return ok_status();
    if (!app.post_to_main([] { ScreenDimmer::instance(); })) return make_error("Couldn't start dimming");
    g_started = true;
  }
  if (!app.post_to_main([] { ScreenDimmer::instance().apply(); })) return make_error("Couldn't change the dimming");
  return ok_status();
}

}  // namespace orvex::app
