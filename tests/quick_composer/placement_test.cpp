// Where the quick composer, its git popup and the share bar go on a screen,
// how their shortcuts are read, and the share bar's saved place.
#include <gtest/gtest.h>

#include <filesystem>

#include "quick_composer/git_popup.h"
#include "quick_composer/quick_composer.h"
#include "share_bar/share_bar.h"
#include "support/temp_dir.h"

namespace orvex::quick_composer {
namespace {

TEST(ComposerPlacement, CentredAt22PercentOfTheWorkArea) {
  struct Case {
    int x, y, w, h;
    double s;
    Placement want;
  } cases[] = {
      {0, 0, 1920, 1080, 1, {620, 238}},
      {0, 30, 2560, 1410, 1.5, {(2560 - 1020) / 2, 30 + 310}},
      {-1280, 0, 1280, 1024, 1, {-1280 + 300, 225}},  // a monitor left of the primary one
      {0, 0, 600, 400, 1, {-40, 88}},                  // narrower than the composer: truncated toward zero
  };
  for (const Case& c : cases) {
    Placement p = composer_position(c.x, c.y, c.w, c.h, c.s);
    EXPECT_EQ(p.x, c.want.x) << c.w;
    EXPECT_EQ(p.y, c.want.y) << c.h;
  }
  EXPECT_EQ(composer_fit_height(0), 1);
  EXPECT_EQ(composer_fit_height(10'000), 520);
  EXPECT_EQ(composer_fit_height(300.7), 300);
}

TEST(ComposerShortcut, NeedsControlAltOrSuper) {
  struct Case {
    const char* text;
    bool parses;
    bool command;
  } cases[] = {
      {"Control+Shift+Space", true, true}, {"Shift+Space", true, false},  {"Option+KeyA", true, true},
      {"Command+Digit5", true, true},      {"Control+Option+KeyH", true, true}, {"Shift+KeyA", true, false},
      {"Control+F24", true, true},         {"Hyper+KeyA", false, false}, {"Control+", false, false},
  };
  for (const Case& c : cases) {
    Result<ParsedShortcut> p = parse_shortcut(c.text);
    EXPECT_EQ(p.ok(), c.parses) << c.text;
    if (p) EXPECT_EQ(p->has_command_modifier, c.command) << c.text;
  }
  EXPECT_EQ(parse_shortcut("Control+Shift+Space")->accelerator, parse_shortcut("ctrl+shift+space")->accelerator);
}

records::Anchor anchor(double x, double y, double w, double h) { return {x, y, w, h}; }

TEST(GitPopupPlacement, BelowTheButtonOrAboveItNearTheBottom) {
  // Composer at (600, 200) on a 1920 × 1080 area at scale 1.
  PopupFrame below = popup_frame(anchor(20, 10, 100, 24), 300, 600, 200, 1, 0, 0, 1920, 1080);
  EXPECT_EQ(below.x, 620);
  EXPECT_EQ(below.y, 200 + 10 + 24 + 6);
  EXPECT_EQ(below.width, 320);
  EXPECT_EQ(below.height, 300);
  PopupFrame above = popup_frame(anchor(20, 10, 100, 24), 300, 600, 900, 1, 0, 0, 1920, 1080);
  EXPECT_EQ(above.y, 900 + 10 - 6 - 300);
  PopupFrame right = popup_frame(anchor(1250, 10, 100, 24), 0, 600, 200, 1, 0, 0, 1920, 1080);
  EXPECT_EQ(right.x, 1920 - 320);
  EXPECT_EQ(right.height, 1);
  PopupFrame tall = popup_frame(anchor(0, 0, 10, 10), 700, 0, 0, 1.5, 0, 0, 2880, 1620);
  EXPECT_EQ(tall.width, 480);
  EXPECT_EQ(tall.height, 780);
}

TEST(GitPopupRequest, NeedsAnIdAFiniteAnchorAndAChoiceWithACwd) {
  records::GitPopupRequest r;
  r.id = "1";
  r.choice = json::Value(json::Object{{"cwd", json::Value("/p")}});
  r.anchor = anchor(1, 2, 3, 4);
  EXPECT_TRUE(valid_popup_request(r));
  records::GitPopupRequest empty_cwd = r;
  empty_cwd.choice = json::Value(json::Object{{"cwd", json::Value("")}});
  EXPECT_FALSE(valid_popup_request(empty_cwd));
  records::GitPopupRequest no_id = r;
  no_id.id.clear();
  EXPECT_FALSE(valid_popup_request(no_id));
  records::GitPopupRequest infinite = r;
  infinite.anchor.x = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(valid_popup_request(infinite));
  // The array form of the anchor reads like the object; three numbers do not.
  EXPECT_TRUE(json::from_json<records::GitPopupRequest>(R"({"id":"1","kind":"base","choice":{"cwd":"/p"},"anchor":[1,2,3,4]})"));
  EXPECT_FALSE(json::from_json<records::GitPopupRequest>(R"({"id":"1","kind":"base","choice":{"cwd":"/p"},"anchor":[1,2,3]})"));
  EXPECT_FALSE(json::from_json<records::GitPopupRequest>(R"({"id":"1","kind":"tree","choice":{"cwd":"/p"},"anchor":[1,2,3,4]})"));
  auto written = json::to_json(*json::from_json<records::GitPopupRequest>(
      R"({"id":"1","kind":"branch","choice":{"cwd":"/p"},"branches":null,"anchor":[1,2,3,4]})"));
  EXPECT_EQ(*written, R"({"id":"1","kind":"branch","choice":{"cwd":"/p"},"anchor":{"x":1.0,"y":2.0,"width":3.0,"height":4.0}})");
}

}  // namespace
}  // namespace orvex::quick_composer

namespace orvex::share_bar {
namespace {

TEST(ShareBarPlacement, SavedFrameKeptOnItsScreenElseBottomRight) {
  std::vector<Area> areas = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
  std::optional<records::Frame> kept = saved_frame_place({100, 100, 440, 176}, areas);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->x, 100);
  // Larger than the work area: shrunk to it, at its top-left corner.
  std::optional<records::Frame> big = saved_frame_place({1900, -50, 5000, 5000}, areas);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->x, 1920);
  EXPECT_EQ(big->y, 0);
  EXPECT_EQ(big->width, 1280u);
  EXPECT_EQ(big->height, 1000u);
  // A monitor no longer there.
  EXPECT_FALSE(saved_frame_place({5000, 5000, 400, 100}, areas));
  records::Frame corner = default_place({0, 0, 1920, 1040}, 1);
  EXPECT_EQ(corner.x, 1920 - 440 - 24);
  EXPECT_EQ(corner.y, 1040 - 176 - 24);
  EXPECT_EQ(default_place({0, 0, 1920, 1040}, 2).width, 880u);
}

TEST(ShareBarPlacement, TheSavedFileRoundTripsAndABrokenOneMeansNone) {
  test::TempDir dir;
  std::filesystem::path file = share_bar_settings_path(dir.path());
  EXPECT_FALSE(read_saved_frame(file));
  write_saved_frame(file, {-10, 20, 440, 176});
  EXPECT_EQ(test::read_file(file), "{\n  \"frame\": {\n    \"x\": -10,\n    \"y\": 20,\n    \"width\": 440,\n    \"height\": 176\n  }\n}");
  EXPECT_FALSE(std::filesystem::exists(dir / "share-bar.json.tmp"));
  ASSERT_TRUE(read_saved_frame(file));
  EXPECT_EQ(read_saved_frame(file)->x, -10);
  for (const char* broken : {"{", "[]", R"({"frame":{"x":"a"}})", R"({"frame":[]})"}) {
    test::write_file(file, broken);
    EXPECT_FALSE(read_saved_frame(file)) << broken;
  }
}

}  // namespace
}  // namespace orvex::share_bar
