// "pc.dim" over the dimmer on the test display, with and without a
// compositing manager, and after the main loop has ended.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>

#include "app_services/screen_dim.h"
#include "framework/app.h"
#include "json/reader.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// After our headers: Xlib defines Status, a name of ours, as a macro.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace orvex::mobile_pc {
namespace {

// Sends "pc.dim" bodies to phone_dim_action with a real App and checks the result as X11 shows it.
// The overlays are looked up over a connection of the test's own, apart from GTK's, so overlays
// reports what the server holds and not what the app believes. GTK does its work only while the
// main loop runs, which is why the tests wait through pump_until. A level above 0 needs a
// compositing manager, so a test that dims calls start_compositor first.
json::Value params(const std::string& text) { return json::parse(text).value(); }

class PhoneDim : public ::testing::Test {
 protected:
  // The display comes first because both the App and XOpenDisplay(nullptr) read it from the
  // environment. HOME points to the temporary directory before the App is built, so the user's own
  // files stay out of it.
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
    app_ = std::make_unique<framework::App>(test::app_config(dir_.path()));
    ASSERT_TRUE(app_->build([](framework::App&) { return ok_status(); }));
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, and x_ is still null then.
    if (x_) XCloseDisplay(x_);
  }

  bool start_compositor() {
    compositor_ = std::make_unique<test::Compositor>();
    if (!compositor_->running()) return false;
    // The manager's process may run before GDK has noticed it. GDK learns of it through an X
    // event, so the main loop has to turn until the screen counts as composited.
    return test::pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); });
  }

  Result<json::Value> dim(const std::string& body) { return phone_dim_action(*app_, params(body)); }

  // The opacities of the viewable overlays.
  std::vector<unsigned long> overlays() {
    XSync(x_, False);
    Window root = DefaultRootWindow(x_), parent, *children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> found;
    XQueryTree(x_, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      // Hidden windows don't count, so an overlay that was unmapped and not destroyed is also
      // reported as gone.
      if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
      bool match = XFetchName(x_, children[i], &name) && name && std::string(name) == app::k_screen_dim_title;
      if (name) XFree(name);
      if (!match) continue;
      Atom type;
      int format;
      // Opacity starts at 0, so an overlay without the property is still counted, with the value
      // 0.
      unsigned long n, rest, opacity = 0;
      unsigned char* data = nullptr;
      // Xlib hands out 32-bit property values as unsigned long, which has 64 bits on 64-bit Linux.
      // The value is therefore read as a long and masked to its lower 32 bits.
      if (XGetWindowProperty(x_, children[i], XInternAtom(x_, "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                             XA_CARDINAL, &type, &format, &n, &rest, &data) == Success && data && n == 1)
        opacity = *reinterpret_cast<unsigned long*>(data) & 0xfffffffful;
      if (data) XFree(data);
      found.push_back(opacity);
    }
    if (children) XFree(children);
    return found;
  }

  // Destruction runs upwards from the bottom, so the compositor and the App are gone before the
  // directory and the environment they use.
  test::EnvGuard env_;
  test::TempDir dir_;
  std::unique_ptr<framework::App> app_;
  std::unique_ptr<test::Compositor> compositor_;
  Display* x_ = nullptr;
};

TEST_F(PhoneDim, RoundsClampsAndDims) {
  auto first = dim(R"({"level":0})");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, params(R"({"level":0,"max":80})"));
  // The condition is never true, so this just lets the main loop run for the whole time allowed
  // and gives an overlay the chance to appear.
  test::pump_until([] { return false; }, 1);
  EXPECT_TRUE(overlays().empty()) << "a first level 0 makes no overlay";

  if (!start_compositor()) GTEST_SKIP() << "picom is not installed";
  auto full = dim(R"({"level":150})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(*full, params(R"({"level":80,"max":80})"));
  EXPECT_TRUE(test::pump_until([&] {
    auto now = overlays();
    // Level 150 is held at 80, and 80 percent of 255 is 204. Multiplying by 0x01010101 repeats
    // that byte four times, which gives 0xCCCCCCCC as the 32-bit opacity.
    return !now.empty() && now.front() == 204ul * 0x01010101ul;
  }));

  // The order matters, since each case starts from the level the one before it left. 12.5 rounds
  // up to 13 and 12.4 down to 12; the text, the null and the missing level then leave 12 as it is,
  // and -5 is raised to 0.
  struct Case {
    const char* body;
    unsigned level;
  } cases[] = {{R"({"level":12.5})", 13}, {R"({"level":12.4})", 12}, {R"({"level":"40"})", 12},
               {R"({"level":null})", 12}, {R"({})", 12},             {R"({"level":-5})", 0}};
  for (const Case& c : cases) {
    auto answer = dim(c.body);
    ASSERT_TRUE(answer.ok()) << c.body << ": " << answer.error();
    EXPECT_EQ((*answer)["level"], json::Value(c.level)) << c.body;
  }
  EXPECT_TRUE(test::pump_until([&] { return overlays().empty(); }));

  // JSON text can't express NaN or infinity, so these two bodies are built as objects directly.
  auto odd = phone_dim_action(*app_, json::Object{{"level", std::nan("")}});
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error(), "Dimming needs a number");
  EXPECT_EQ(phone_dim_action(*app_, json::Object{{"level", INFINITY}}).error(), "Dimming needs a number");
}

TEST_F(PhoneDim, WithoutACompositorTheLevelStaysAsItWas) {
  // The display is shared between tests, so a compositor from an earlier one may still be on its
  // way out.
  ASSERT_TRUE(test::pump_until([] { return !gdk_screen_is_composited(gdk_screen_get_default()); }));
  auto refused = dim(R"({"level":30})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Dimming isn't available");
  // Asking without a level shows that the refused 30 was not remembered.
  auto state = dim("{}");
  ASSERT_TRUE(state.ok());
  EXPECT_EQ((*state)["level"], json::Value(0));
}

TEST_F(PhoneDim, AfterTheMainLoopHasEndedNothingChanges) {
  // With a compositor present, the refusal at the end can only come from the ended main loop, and
  // its message differs from the one for missing compositing.
  if (!start_compositor()) GTEST_SKIP() << "picom is not installed";
  ASSERT_TRUE(dim(R"({"level":30})").ok());
  app_->run({});  // no windows: it ends at once
  auto refused = dim(R"({"level":40})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Couldn't change the dimming");
}

}  // namespace
}  // namespace orvex::mobile_pc
