// The Zen panel's geometry rules, and a real window on a private X display
// taken into Zen, widened, narrowed and put back.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/zen_window.h"
#include "framework/app.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::app {
namespace {

// The work area starts at y = 0 in every case. Sizes are in physical pixels, and the scale
// converts logical lengths to them.
ScreenArea screen(std::int32_t x, std::uint32_t width, std::uint32_t height, double scale) {
  return {{x, 0, width, height}, scale};
}

// The width is the larger of a quarter of the work area and 360 times the scale, capped at the
// work area. For 1000 px at scale 2, the quarter is 250 and the minimum 720, so x = 1000 - 720 =
// 280.
TEST(ZenGeometry, DefaultPanelIsAQuarterOr360LogicalFlushRight) {
  struct Case {
    ScreenArea screen;
    WindowRect want;
  } cases[] = {
      {screen(0, 1920, 1040, 1), {1440, 0, 480, 1040}},
      {screen(0, 1000, 900, 2), {280, 0, 720, 900}},
      {screen(1920, 1280, 1000, 1), {1920 + 1280 - 360, 0, 360, 1000}},
      {screen(0, 300, 500, 1), {0, 0, 300, 500}},  // at most the whole width
  };
  for (const Case& c : cases) EXPECT_EQ(default_zen_panel(c.screen), c.want) << c.screen.work.width;
}

TEST(ZenGeometry, RememberedBoundsCountOnlyWhenMostlyOnAScreen) {
  ScreenArea s = screen(0, 1920, 1040, 1);
  std::vector<WindowRect> areas{s.work};
  struct Case {
    records::ZenBounds remembered;
    bool kept;
  } cases[] = {
      {{100, 0, 400, 800}, true},
      {{1700, 0, 440, 800}, true},    // exactly half on the screen
      {{1800, 0, 400, 800}, false},   // mostly on a monitor that is gone
      {{100, 0, 0, 800}, false},      // zero width
      {{-5000, -5000, 400, 400}, false},
  };
  // Half is enough: at x = 1700 a 440 px wide panel shows 1920 - 1700 = 220 px and is kept, while
  // at 1800 only 120 of 400 px show and it is dropped.
  for (const Case& c : cases) {
    WindowRect got = zen_enter_target(c.remembered, s, areas);
    EXPECT_EQ(got == c.remembered, c.kept) << c.remembered.x << "," << c.remembered.width;
  }
  // Without any screen no rectangle counts as visible, so remembered bounds are never trusted
  // then.
  EXPECT_FALSE(rect_mostly_on_screens({0, 0, 10, 10}, {}));
  EXPECT_EQ(zen_enter_target(std::nullopt, s, areas), default_zen_panel(s));
}

TEST(ZenGeometry, ExitRestoresCentresOrFillsTheWorkArea) {
  ScreenArea s = screen(0, 1600, 1000, 1);
  std::vector<WindowRect> areas{s.work};
  EXPECT_EQ(zen_exit_target({{10, 20, 800, 600}, false}, s, areas), (WindowRect{10, 20, 800, 600}));
  // Off every screen, the size is kept and the window centred: x = (1600 - 800) / 2 = 400 and y =
  // (1000 - 600) / 2 = 200.
  EXPECT_EQ(zen_exit_target({{5000, 20, 800, 600}, false}, s, areas), (WindowRect{400, 200, 800, 600}));
  // The width is cut to the work area's 1600 before centring, which gives x = 0.
  EXPECT_EQ(zen_exit_target({{5000, 20, 3000, 600}, false}, s, areas), (WindowRect{0, 200, 1600, 600}));
  // A window that was maximized gets the whole work area, even though its stored bounds are
  // usable.
  EXPECT_EQ(zen_exit_target({{10, 20, 800, 600}, true}, s, areas), s.work);
}

TEST(ZenGeometry, WidenKeepsTheRightEdgeAndNarrowOnlyAnUntouchedPanel) {
  ScreenArea s = screen(0, 1920, 1040, 1);
  WindowRect panel{1440, 0, 480, 1040};
  // The right edge stays at 1440 + 480 = 1920, so the new x is 1920 - 720 = 1200.
  EXPECT_EQ(zen_widen_target(panel, 720, s), (WindowRect{1200, 0, 720, 1040}));
  EXPECT_EQ(zen_widen_target({1200, 0, 720, 1040}, 720, s), std::nullopt);
  EXPECT_EQ(zen_widen_target(panel, 720, screen(0, 480, 1040, 1)), std::nullopt);  // the work area is the limit
  // The wish for 720 is cut to 600. Keeping the right edge at 400 would give x = -200, which is
  // moved to 0.
  EXPECT_EQ(zen_widen_target({0, 0, 400, 900}, 720, screen(0, 600, 900, 1)), (WindowRect{0, 0, 600, 900}));
  EXPECT_EQ(zen_widen_target(panel, std::nan(""), s), std::nullopt);
  EXPECT_EQ(zen_widen_target(panel, -5, s), std::nullopt);
  // The widths before and after widening. Narrowing goes back to the first only while the panel
  // still has about the second.
  records::ZenWiden widen{480, 720};
  // Two pixels either way are tolerated. The current right edge is kept, so a panel the user moved
  // is not thrown back: 1100 + 718 - 480 = 1338.
  for (std::uint32_t width : {718u, 720u, 722u})
    EXPECT_EQ(zen_narrow_target({1100, 0, width, 1040}, widen, s), (WindowRect{1100 + static_cast<int>(width) - 480, 0, 480, 1040}))
        << width;
  for (std::uint32_t width : {717u, 723u, 480u}) EXPECT_EQ(zen_narrow_target({1200, 0, width, 1040}, widen, s), std::nullopt) << width;
}

TEST(ZenGeometry, EasedMoveStartsFastAndEndsOnTarget) {
  WindowRect from{1440, 0, 480, 1040}, to{1200, 0, 720, 1040};
  EXPECT_EQ(eased_rect(from, to, 0), from);
  EXPECT_EQ(eased_rect(from, to, 1), to);
  WindowRect half = eased_rect(from, to, 0.5);  // 1 − 0.5³ = 0.875 of the way
  // Over 240 px of travel, 0.875 is 210: x goes from 1440 to 1230 and the width from 480 to 690.
  EXPECT_EQ(half, (WindowRect{1230, 0, 690, 1040}));
  // The conversion saturates at both ends of the 32-bit range and rounds a half up.
  EXPECT_EQ(to_pixels(-3), 0u);
  EXPECT_EQ(to_pixels(2.5), 3u);
  EXPECT_EQ(to_pixels(1e12), 4294967295u);
}

class ZenWindowOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
  }
  test::EnvGuard env_;
  test::TempDir dir_;
};

// Waits until the window's outer rectangle is `want` (the X server applies moves in its own time).
bool settles_at(ZenWindowSurface& surface, const WindowRect& want) {
  // Up to 200 tries 10 ms apart, about 2 s. A failed read counts as "not there yet".
  for (int i = 0; i < 200; ++i) {
    auto rect = surface.outer_rect();
    if (rect && rect.value() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(ZenWindowOnDisplay, EntersWidensNarrowsAndLeaves) {
  framework::AppConfig config = test::app_config(dir_.path());
  framework::WindowConfig main;
  main.label = "main";
  main.width = 900;
  main.height = 600;
  main.decorations = false;
  config.windows.push_back(main);
  framework::App app(config);
  ASSERT_TRUE(app.build([](framework::App&) { return ok_status(); }));

  // Written by the driver thread and read only after the join, so it needs no lock.
  std::vector<std::string> failures;
  std::thread driver;
  app.run([&](framework::App& a, framework::RunEvent& e) {
    if (e.kind != framework::RunEvent::Kind::Ready) return;
    // The steps sleep while they wait, so they run on a thread of their own and leave the main
    // loop free to carry out the moves.
    driver = std::thread([&] {
      auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
      };
      ZenWindowSurface surface(a, "main");
      ScreenArea s = surface.screen().value();
      // A known starting place, so that the exit at the end has exact bounds to return to.
      surface.set_rect({50, 60, 900, 600});
      check(settles_at(surface, {50, 60, 900, 600}), "placed");
      auto restore = zen_window_enter(surface, std::nullopt, false);
      check(restore && restore.value().bounds.x == 50 && !restore.value().maximized, "enter answer");
      WindowRect panel = default_zen_panel(s);
      check(settles_at(surface, panel), "panel");
      auto widen = zen_window_widen(surface, 720, true);
      check(widen && widen.value() && widen.value()->before == panel.width && widen.value()->after == 720, "widen");
      check(settles_at(surface, {static_cast<std::int32_t>(panel.x + panel.width - 720), 0, 720, s.work.height}), "wide");
      // Already wide enough: the call succeeds with an empty value, which is not an error.
      auto again = zen_window_widen(surface, 720, false);
      check(again && !again.value(), "widen again is null");
      auto narrowed = zen_window_narrow(surface, {panel.width, 720}, false);
      check(narrowed && narrowed.value(), "narrow");
      check(settles_at(surface, panel), "narrowed");
      // The panel's width does not match the recorded 360, so it counts as resized and stays put.
      // This needs a display whose default panel is not itself about 360 wide.
      auto refused = zen_window_narrow(surface, {300, 360}, false);
      check(refused && !refused.value(), "narrow of a resized panel");
      if (restore) {
        auto left = zen_window_exit(surface, restore.value(), false);
        // The answer is the rectangle the window had in Zen, which can be remembered for the next
        // time.
        check(left && left.value() == panel, "exit answer");
        check(settles_at(surface, {50, 60, 900, 600}), "back");
      }
      a.post_to_main([&a] { a.exit(0); });
    });
  });
  // Not joinable if Ready never came. Otherwise the join must precede the read of the failures.
  if (driver.joinable()) driver.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace orvex::app
