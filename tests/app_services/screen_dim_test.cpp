// Dimming on a private X display: the overlays are read back through a
// connection of the test's own, as any other client sees them.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_services/screen_dim.h"
#include "framework/app.h"
#include "support/app_config.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// After our headers: Xlib defines Status, a name of ours, as a macro.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status

namespace orvex::app {
namespace {

TEST(ScreenDimLevel, ClampsAndTurnsTheLevelIntoAlpha) {
  struct Case {
    int level;
    std::uint8_t stored, alpha;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {1, 1, 2}, {20, 20, 51}, {50, 50, 127}, {80, 80, 204}, {200, 80, 204}};
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_screen_dim_level(c.level), c.stored) << c.level;
    EXPECT_EQ(screen_dim_alpha(clamp_screen_dim_level(c.level)), c.alpha) << c.level;
  }
}

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
  bool operator<(const Rect& o) const { return std::tie(x, y, width, height) < std::tie(o.x, o.y, o.width, o.height); }
};

struct Overlay {
  Window id;
  Rect rect;
  unsigned long opacity = 0;
  int input_rects = -1;
  bool takes_focus = true;
};

class ScreenDimOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!open_display()) GTEST_SKIP() << missing_display();
    env_.set("HOME", dir_.path().string());
    app_ = std::make_unique<framework::App>(test::app_config(dir_.path()));
    ASSERT_TRUE(app_->build([](framework::App&) { return ok_status(); }));
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    // A compositing manager an earlier test of this process stopped is gone first.
    ASSERT_TRUE(test::pump_until([] { return !gdk_screen_is_composited(gdk_screen_get_default()); }));
    if (!with_compositor()) return;
    compositor_ = std::make_unique<test::Compositor>();
    if (!compositor_->running()) GTEST_SKIP() << "picom is not installed";
    ASSERT_TRUE(test::pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
  }
  void TearDown() override {
    if (app_) {
      EXPECT_TRUE(set_screen_dim_level(*app_, 0));
      EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); }));
    }
    if (x_) XCloseDisplay(x_);
  }

  virtual bool open_display() { return test::use_shared_display(env_); }
  virtual const char* missing_display() const { return "Xvfb is not available"; }
  virtual bool with_compositor() const { return true; }

  // The viewable overlays, bottom to top.
  std::vector<Overlay> overlays() { return windows_named(k_screen_dim_title); }

  std::vector<Overlay> windows_named(const std::string& title) {
    XSync(x_, False);
    Window root = DefaultRootWindow(x_), parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Overlay> found;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
      bool match = XFetchName(x_, children[i], &name) && name && title == name;
      if (name) XFree(name);
      if (!match) continue;
      Overlay o{children[i], {a.x, a.y, a.width, a.height}};
      Atom type;
      int format;
      unsigned long n, rest;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x_, o.id, XInternAtom(x_, "_NET_WM_WINDOW_OPACITY", False), 0, 1, False, XA_CARDINAL,
                             &type, &format, &n, &rest, &data) == Success && data && n == 1)
        o.opacity = *reinterpret_cast<unsigned long*>(data) & 0xfffffffful;  // Xlib widens format 32 to long
      if (data) XFree(data);
      int rects = 0, ordering;
      if (XRectangle* r = XShapeGetRectangles(x_, o.id, ShapeInput, &rects, &ordering)) XFree(r);
      o.input_rects = rects;
      if (XWMHints* hints = XGetWMHints(x_, o.id)) {
        o.takes_focus = !(hints->flags & InputHint) || hints->input;
        XFree(hints);
      }
      found.push_back(o);
    }
    if (children) XFree(children);
    return found;
  }

  std::vector<Rect> monitors() {
    int n = 0;
    std::vector<Rect> rects;
    XRRMonitorInfo* m = XRRGetMonitors(x_, DefaultRootWindow(x_), True, &n);
    for (int i = 0; i < n; ++i) rects.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
    if (m) XRRFreeMonitors(m);
    std::sort(rects.begin(), rects.end());
    return rects;
  }

  static std::vector<Rect> rects_of(const std::vector<Overlay>& overlays) {
    std::vector<Rect> rects;
    for (const Overlay& o : overlays) rects.push_back(o.rect);
    std::sort(rects.begin(), rects.end());
    return rects;
  }

  // Every overlay at this alpha and the overlays exactly over `want`.
  bool dimmed(const std::vector<Rect>& want, std::uint8_t alpha) {
    auto now = overlays();
    last_.clear();
    for (const Overlay& o : now)
      last_ += std::to_string(o.rect.x) + "," + std::to_string(o.rect.y) + " " + std::to_string(o.rect.width) + "x" +
               std::to_string(o.rect.height) + " @" + std::to_string(o.opacity) + "; ";
    return rects_of(now) == want &&
           std::all_of(now.begin(), now.end(), [&](const Overlay& o) { return o.opacity == alpha * 0x01010101ul; });
  }

  test::EnvGuard env_;
  test::TempDir dir_;
  std::unique_ptr<framework::App> app_;
  std::unique_ptr<test::Compositor> compositor_;
  Display* x_ = nullptr;
  std::string last_;  // the overlays the last check saw
};

TEST_F(ScreenDimOnDisplay, OneOverlayPerMonitorFollowsTheLevel) {
  std::vector<Rect> screens = monitors();
  ASSERT_FALSE(screens.empty());
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  ASSERT_TRUE(test::pump_until([&] { return dimmed(screens, 127); }));
  auto first = overlays();
  for (const Overlay& o : first) {
    EXPECT_EQ(o.input_rects, 0) << "clicks must pass through";
    EXPECT_FALSE(o.takes_focus);
  }

  ASSERT_TRUE(set_screen_dim_level(*app_, 20));
  ASSERT_TRUE(test::pump_until([&] { return dimmed(screens, 51); }));
  auto second = overlays();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].id, first[i].id) << "the same windows";

  ASSERT_TRUE(set_screen_dim_level(*app_, 200));
  EXPECT_EQ(screen_dim_level(), 80);
  EXPECT_TRUE(test::pump_until([&] { return dimmed(screens, 204); })) << last_;

  ASSERT_TRUE(set_screen_dim_level(*app_, 0));
  EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); }));
}

TEST_F(ScreenDimOnDisplay, AWindowRaisedAboveTheOverlaysIsCoveredAgain) {
  ASSERT_TRUE(set_screen_dim_level(*app_, 40));
  ASSERT_TRUE(test::pump_until([&] { return overlays().size() == monitors().size(); }));
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "raised");
  gtk_widget_show(other);
  ASSERT_TRUE(test::pump_until([&] { return windows_named("raised").size() == 1; }));
  Window raised = windows_named("raised")[0].id;
  XRaiseWindow(x_, raised);
  // Stacking order: the overlays end up after (above) the raised window.
  auto covered = [&] {
    XSync(x_, False);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
    std::vector<Window> order(children, children + count);
    if (children) XFree(children);
    auto at = std::find(order.begin(), order.end(), raised);
    auto dims = overlays();
    return at != order.end() && !dims.empty() && std::all_of(dims.begin(), dims.end(), [&](const Overlay& o) {
      return std::find(at, order.end(), o.id) != order.end();
    });
  };
  EXPECT_TRUE(test::pump_until(covered, 6));
  gtk_widget_destroy(other);
}

// Xvfb's monitor changes do not reach GDK's monitor list, so the change is
// the screen's own signal, given three times in a row: one rebuild, new
// windows over the same monitors.
TEST_F(ScreenDimOnDisplay, AMonitorChangeRebuildsTheOverlays) {
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  std::vector<Rect> screens = monitors();
  ASSERT_TRUE(test::pump_until([&] { return dimmed(screens, 127); }));
  std::vector<Window> before;
  for (const Overlay& o : overlays()) before.push_back(o.id);
  for (int i = 0; i < 3; ++i) g_signal_emit_by_name(gdk_screen_get_default(), "monitors-changed");
  auto rebuilt = [&] {
    auto now = overlays();
    return dimmed(screens, 127) && std::none_of(now.begin(), now.end(), [&](const Overlay& o) {
      return std::find(before.begin(), before.end(), o.id) != before.end();
    });
  };
  EXPECT_TRUE(test::pump_until(rebuilt)) << last_;
}

// The display split as `xrandr --setmonitor` splits it: a left monitor that
// holds the output and a right one without any. Each is dimmed, and the
// overlays are outside the window manager's stacking.
TEST_F(ScreenDimOnDisplay, EveryRandRMonitorHasItsOverlayAlsoOneWithoutAnOutput) {
  Window root = DefaultRootWindow(x_);
  XRRScreenResources* res = XRRGetScreenResources(x_, root);
  ASSERT_TRUE(res && res->noutput >= 1);
  const RROutput output = res->outputs[0];
  XRRFreeScreenResources(res);
  const int width = DisplayWidth(x_, DefaultScreen(x_)), height = DisplayHeight(x_, DefaultScreen(x_));
  const int mm_w = DisplayWidthMM(x_, DefaultScreen(x_)), mm_h = DisplayHeightMM(x_, DefaultScreen(x_));
  auto set_monitor = [&](const char* name, int x, int w, bool with_output) {
    XRRMonitorInfo* m = XRRAllocateMonitor(x_, with_output ? 1 : 0);
    m->name = XInternAtom(x_, name, False);
    m->x = x, m->y = 0, m->width = w, m->height = height;
    m->mwidth = mm_w * w / width, m->mheight = mm_h;
    if (with_output) m->outputs[0] = output;
    XRRSetMonitor(x_, root, m);
    XRRFreeMonitors(m);
  };
  set_monitor("L", 0, width / 2, true);
  set_monitor("R", width / 2, width - width / 2, false);
  XSync(x_, False);
  struct Restore {
    Display* x;
    ~Restore() {
      XRRDeleteMonitor(x, DefaultRootWindow(x), XInternAtom(x, "R", False));
      XRRDeleteMonitor(x, DefaultRootWindow(x), XInternAtom(x, "L", False));
      XSync(x, False);
    }
  } restore{x_};
  const std::vector<Rect> halves{{0, 0, width / 2, height}, {width / 2, 0, width - width / 2, height}};
  ASSERT_EQ(monitors(), halves);

  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  EXPECT_TRUE(test::pump_until([&] { return dimmed(halves, 127); })) << last_;
  for (const Overlay& o : overlays()) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x_, o.id, &a));
    EXPECT_TRUE(a.override_redirect) << "a window manager would stack later topmost windows above it";
    EXPECT_EQ(o.input_rects, 0) << "clicks must pass through";
  }
}

// Under a window manager, a window that makes itself "always on top" after
// the overlays came up is stacked above everything the manager stacks; the
// overlays are not among those and are raised over it again within 2 s.
TEST_F(ScreenDimOnDisplay, AnAlwaysOnTopWindowShownLaterIsDimmedUnderAWindowManager) {
  if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
  test::RunningChild wm({"/usr/bin/openbox", "--sm-disable"});
  ASSERT_TRUE(wm.started());
  const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
  ASSERT_TRUE(test::pump_until([&] {
    Atom type;
    int format;
    unsigned long n = 0, rest;
    unsigned char* data = nullptr;
    XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &rest, &data);
    if (data) XFree(data);
    return n == 1;
  }));
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  ASSERT_TRUE(test::pump_until([&] { return overlays().size() == monitors().size(); }));

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(top), "topmost");
  gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(top), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(top), 400, 300);
  gtk_widget_show(top);
  ASSERT_TRUE(test::pump_until([&] { return gtk_widget_get_mapped(top); }));
  const Window client = gdk_x11_window_get_xid(gtk_widget_get_window(top));
  // The child of the root that holds the window (the manager's frame).
  auto top_level = [&](Window w) {
    for (;;) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x_, w, &root, &parent, &children, &count)) return w;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  };
  auto covered = [&] {
    XSync(x_, False);
    const Window frame = top_level(client);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
    std::vector<Window> order(children, children + count);
    if (children) XFree(children);
    auto at = std::find(order.begin(), order.end(), frame);
    auto dims = overlays();
    return at != order.end() && !dims.empty() && std::all_of(dims.begin(), dims.end(), [&](const Overlay& o) {
      return std::find(at, order.end(), o.id) != order.end();
    });
  };
  EXPECT_TRUE(test::pump_until(covered, 10));
  gtk_widget_destroy(top);
}

TEST_F(ScreenDimOnDisplay, TheOverlaysGoWhenTheCompositingManagerDoes) {
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  ASSERT_TRUE(test::pump_until([&] { return !overlays().empty(); }));
  compositor_.reset();
  // Left up, they would be solid black.
  EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); }));
  EXPECT_EQ(screen_dim_level(), 0);
}

// Without a compositing manager the overlays would not be see-through.
class ScreenDimWithoutCompositor : public ScreenDimOnDisplay {
 protected:
  bool with_compositor() const override { return false; }
};

TEST_F(ScreenDimWithoutCompositor, IsRefusedAndDimsNothing) {
  Status refused = set_screen_dim_level(*app_, 50);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Dimming isn't available");
  EXPECT_EQ(screen_dim_level(), 0);
  test::pump_until([] { return false; }, 1);  // whatever was wrongly posted would run
  EXPECT_TRUE(overlays().empty());
  EXPECT_TRUE(set_screen_dim_level(*app_, 0)) << "turning it off always works";
}

// Two real monitors (Xorg's dummy driver; GDK sees neither Xvfb's RandR
// monitors without an output of their own nor Xinerama heads): one overlay
// over each. When the second monitor takes another mode, the overlays are
// made again, once, at the new rectangles.
class ScreenDimOnTwoMonitors : public ScreenDimOnDisplay {
 protected:
  bool open_display() override { return test::use_two_monitor_display(env_); }
  const char* missing_display() const override {
    return "Xorg's dummy video driver is not installed, or GTK is on another display in this process";
  }

  // Gives the second output its smallest mode, left where it is.
  bool shrink_second_monitor() {
    Window root = DefaultRootWindow(x_);
    XRRScreenResources* res = XRRGetScreenResources(x_, root);
    if (!res || res->noutput < 2) return false;
    XRROutputInfo* out = XRRGetOutputInfo(x_, res, res->outputs[1]);
    bool changed = false;
    if (out && out->crtc) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(x_, res, out->crtc);
      RRMode smallest = 0;
      unsigned area = ~0u;
      for (int i = 0; i < out->nmode; ++i)
        for (int j = 0; j < res->nmode; ++j)
          if (res->modes[j].id == out->modes[i] && res->modes[j].width * res->modes[j].height < area) {
            area = res->modes[j].width * res->modes[j].height;
            smallest = res->modes[j].id;
          }
      RROutput output = res->outputs[1];
      changed = smallest && smallest != crtc->mode &&
                XRRSetCrtcConfig(x_, res, out->crtc, CurrentTime, crtc->x, crtc->y, smallest, RR_Rotate_0, &output, 1) ==
                    Success;
      XRRFreeCrtcInfo(crtc);
    }
    if (out) XRRFreeOutputInfo(out);
    XRRFreeScreenResources(res);
    XSync(x_, False);
    return changed;
  }
};

TEST_F(ScreenDimOnTwoMonitors, EachMonitorHasItsOverlayAndAModeChangeRebuildsThemOnce) {
  std::vector<Rect> screens = monitors();
  ASSERT_EQ(screens, (std::vector<Rect>{{0, 0, 1024, 768}, {1024, 0, 800, 600}}));
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  ASSERT_TRUE(test::pump_until([&] { return dimmed(screens, 127); })) << last_;
  auto first = overlays();
  for (const Overlay& o : first) {
    EXPECT_EQ(o.input_rects, 0) << "clicks must pass through";
    EXPECT_FALSE(o.takes_focus);
  }

  ASSERT_TRUE(set_screen_dim_level(*app_, 20));
  ASSERT_TRUE(test::pump_until([&] { return dimmed(screens, 51); })) << last_;
  auto second = overlays();
  ASSERT_EQ(second.size(), 2u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].id, first[i].id) << "the same windows";

  // Every top-level window made from here on is seen, to count the rebuilds.
  Window root = DefaultRootWindow(x_);
  XSelectInput(x_, root, SubstructureNotifyMask);
  XSync(x_, False);
  // The override-redirect top-level windows (as the overlays are) made since
  // the last call, other than those still up under another name (the
  // toolkit's own, such as its drag window).
  auto created = [&] {
    std::vector<Window> made;
    XEvent e;
    XSync(x_, False);
    auto quiet = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    while (XCheckTypedWindowEvent(x_, root, CreateNotify, &e)) {
      if (!e.xcreatewindow.override_redirect) continue;
      XWindowAttributes a;
      char* name = nullptr;
      const bool alive = XGetWindowAttributes(x_, e.xcreatewindow.window, &a);
      const bool overlay = alive && XFetchName(x_, e.xcreatewindow.window, &name) && name && k_screen_dim_title == std::string(name);
      if (name) XFree(name);
      if (!alive || overlay) made.push_back(e.xcreatewindow.window);
    }
    XSync(x_, False);
    XSetErrorHandler(quiet);
    std::sort(made.begin(), made.end());
    return made;
  };
  created();

  ASSERT_TRUE(shrink_second_monitor());
  std::vector<Rect> changed = monitors();
  ASSERT_NE(changed, screens);
  ASSERT_TRUE(test::pump_until([&] { return dimmed(changed, 51); })) << last_;
  // Whatever else the change queued has run; the windows made are the two new overlays.
  test::pump_until([] { return false; }, 1);
  auto rebuilt = overlays();
  EXPECT_TRUE(dimmed(changed, 51)) << last_;
  std::vector<Window> rebuilt_ids;
  for (const Overlay& o : rebuilt) rebuilt_ids.push_back(o.id);
  std::sort(rebuilt_ids.begin(), rebuilt_ids.end());
  EXPECT_EQ(created(), rebuilt_ids) << "one rebuild: the only windows made are the overlays now up";
  for (const Overlay& o : rebuilt) {
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [&](const Overlay& f) { return f.id == o.id; }));
    EXPECT_EQ(o.input_rects, 0) << "clicks must pass through";
    EXPECT_FALSE(o.takes_focus);
  }

  ASSERT_TRUE(set_screen_dim_level(*app_, 0));
  EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); }));
}

// Each output's CRTC as it was set up, to turn outputs off and on again as
// `xrandr --output … --off` and `--auto` do.
struct CrtcSetting {
  RRCrtc crtc;
  RROutput output;
  RRMode mode;
  int x, y;
};

std::vector<CrtcSetting> active_crtcs(Display* x) {
  std::vector<CrtcSetting> found;
  XRRScreenResources* res = XRRGetScreenResources(x, DefaultRootWindow(x));
  if (!res) return found;
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* out = XRRGetOutputInfo(x, res, res->outputs[i]);
    if (out && out->crtc)
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(x, res, out->crtc)) {
        if (crtc->mode) found.push_back({out->crtc, res->outputs[i], crtc->mode, crtc->x, crtc->y});
        XRRFreeCrtcInfo(crtc);
      }
    if (out) XRRFreeOutputInfo(out);
  }
  XRRFreeScreenResources(res);
  return found;
}

bool set_crtc(Display* x, const CrtcSetting& c, bool on) {
  XRRScreenResources* res = XRRGetScreenResources(x, DefaultRootWindow(x));
  if (!res) return false;
  RROutput output = c.output;
  const bool done = (on ? XRRSetCrtcConfig(x, res, c.crtc, CurrentTime, c.x, c.y, c.mode, RR_Rotate_0, &output, 1)
                        : XRRSetCrtcConfig(x, res, c.crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0)) == Success;
  XRRFreeScreenResources(res);
  XSync(x, False);
  return done;
}

// With every output turned off no monitor has a geometry to read: nothing is
// dimmed, and nothing else is (no overlay over the whole screen in place of a
// monitor), yet dimming stays on at its level and comes back over the first
// output turned on again.
TEST_F(ScreenDimOnTwoMonitors, MonitorsWithoutGeometryGetNoOverlayAndTheLevelStays) {
  std::vector<CrtcSetting> outputs = active_crtcs(x_);
  ASSERT_EQ(outputs.size(), 2u);
  struct Restore {
    Display* x;
    std::vector<CrtcSetting> outputs;
    ~Restore() {
      for (const CrtcSetting& c : outputs) set_crtc(x, c, true);
    }
  } restore{x_, outputs};
  ASSERT_TRUE(set_screen_dim_level(*app_, 50));
  ASSERT_TRUE(test::pump_until([&] { return dimmed(monitors(), 127) && overlays().size() == 2; })) << last_;

  for (const CrtcSetting& c : outputs) ASSERT_TRUE(set_crtc(x_, c, false));
  ASSERT_TRUE(monitors().empty() || std::all_of(monitors().begin(), monitors().end(), [](const Rect& r) {
    return r.width == 0 || r.height == 0;
  }));
  EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); })) << last_;
  // Whatever the change queued has run, and still nothing is dimmed.
  test::pump_until([] { return false; }, 1);
  EXPECT_TRUE(dimmed({}, 127)) << last_;
  EXPECT_EQ(screen_dim_level(), 50);
  ASSERT_TRUE(set_screen_dim_level(*app_, 50)) << "a level set meanwhile is taken";

  ASSERT_TRUE(set_crtc(x_, outputs[1], true));
  const std::vector<Rect> one = monitors();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(test::pump_until([&] { return dimmed(one, 127); })) << last_;
  test::pump_until([] { return false; }, 1);
  EXPECT_TRUE(dimmed(one, 127)) << last_;
}

}  // namespace
}  // namespace orvex::app
