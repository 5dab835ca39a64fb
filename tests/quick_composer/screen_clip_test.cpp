// Taking a screenshot on a private X display: stand-in region tools (shell
// scripts over xclip and xdotool, as the region-capture setting names them)
// put a real PNG or text on the clipboard, press Escape or give up, and the
// capture is read back through GTK, checked and written to a private folder.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "pasteboard/pasteboard.h"
#include "pasteboard/png_encoder.h"
#include "quick_composer/screen_clip.h"
#include "quick_composer/screenshots.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::quick_composer {
namespace {

namespace fs = std::filesystem;

class ScreenClip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env) || !fs::exists("/usr/bin/xclip") || !fs::exists("/usr/bin/xdotool"))
      GTEST_SKIP() << "Xvfb, xclip or xdotool is missing";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
  }

  // A region tool: a shell script run with no arguments.
  std::vector<std::string> tool(const std::string& name, const std::string& body) {
    fs::path script = dir / name;
    test::write_file(script, "#!/bin/sh\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return {script.string()};
  }

  fs::path png(const std::string& size) {
    fs::path file = dir / ("image-" + size + ".png");
    EXPECT_EQ(test::run_child({"/usr/local/bin/convert", "-size", size, "gradient:red-blue", file.string()}).exit_code, 0);
    return file;
  }

  // The clip taken on a worker while this thread serves the main loop, as
  // the program's main thread does.
  Result<std::optional<std::string>> take(const std::vector<std::string>& command, ClipWait wait = {}) {
    auto future = std::async(std::launch::async, [command, wait] {
      return take_screen_clip(command, pasteboard::default_loop_poster(), wait);
    });
    test::pump_until([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 200);
    return future.get();
  }

  test::EnvGuard env;
  test::TempDir dir, runtime;
};

std::pair<int, int> image_size(const fs::path& file) {
  int w = 0, h = 0;
  gdk_pixbuf_get_file_info(file.c_str(), &w, &h);
  return {w, h};
}

std::string xclip_image(const fs::path& file) {
  return "exec /usr/bin/xclip -selection clipboard -t image/png -i '" + file.string() + "'";
}

TEST_F(ScreenClip, APngOnTheClipboardIsSavedInAFolderOfItsOwn) {
  fs::path source = png("64x48");
  Result<std::optional<std::string>> taken = take(tool("region", xclip_image(source)));
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(*taken);
  fs::path saved = **taken;
  fs::path root = runtime / "orvex-captures";
  EXPECT_EQ(saved.parent_path().parent_path(), root);
  EXPECT_EQ(saved.filename(), "Screenshot.png");
  const std::string folder = saved.parent_path().filename().string();
  EXPECT_EQ(folder.substr(0, folder.find('-')), std::to_string(getpid()));
  EXPECT_EQ(image_size(saved), std::make_pair(64, 48));
  struct stat st {};
  ASSERT_EQ(lstat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(saved.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ScreenClip, FortyMillionPixelsPassAndOneMoreIsRefused) {
  Result<std::optional<std::string>> big = take(tool("big", xclip_image(png("8000x5000"))));
  ASSERT_TRUE(big) << big.error();
  ASSERT_TRUE(*big);
  EXPECT_EQ(image_size(**big), std::make_pair(8000, 5000));
  // 754,717 × 53 = 40,000,001: wider than ImageMagick draws, so written here.
  fs::path wide = dir / "over.png";
  Result<std::string> encoded = pasteboard::encode_png_rgb(754'717, 53, std::string(754'717ull * 53 * 3, '\x40'));
  ASSERT_TRUE(encoded) << encoded.error();
  test::write_file(wide, *encoded);
  Result<std::optional<std::string>> over = take(tool("over", xclip_image(wide)));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Captured image is too large to attach.");
  EXPECT_EQ(test::entry_names(runtime / "orvex-captures").size(), 1u);
}

TEST_F(ScreenClip, TextOnTheClipboardIsNoImage) {
  Result<std::optional<std::string>> taken = take(tool("text", "printf 'not a picture' | /usr/bin/xclip -selection clipboard"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "Windows screen capture did not copy an image.");
}

TEST_F(ScreenClip, EscapeNewlyPressedCancelsAndStopsTheTool) {
  fs::path pid_file = dir / "tool.pid";
  // The tool holds Escape for a moment, then waits for a region for a minute.
  auto waiting = tool("escape", "echo $$ > '" + pid_file.string() +
                                    "'\n"
                                    "/usr/bin/xdotool keydown Escape; sleep 0.6; /usr/bin/xdotool keyup Escape\n"
                                    "exec sleep 60");
  Result<std::optional<std::string>> taken = take(waiting);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_FALSE(*taken);
  const std::string pid = test::read_file(pid_file).substr(0, test::read_file(pid_file).find('\n'));
  // Stopped, not left asking for a region: its process is gone (reaped).
  EXPECT_TRUE(test::pump_until([&] { return !fs::exists("/proc/" + pid); })) << pid;
}

TEST_F(ScreenClip, EscapeHeldBeforeTheCaptureDoesNotCancel) {
  ASSERT_EQ(test::run_child({"/usr/bin/xdotool", "keydown", "Escape"}).exit_code, 0);
  fs::path source = png("20x10");
  Result<std::optional<std::string>> taken =
      take(tool("held", "sleep 0.5; /usr/bin/xdotool keyup Escape; sleep 0.5\n" + xclip_image(source)));
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(*taken);
  EXPECT_EQ(image_size(**taken), std::make_pair(20, 10));
}

TEST_F(ScreenClip, ATimeOutOrAToolEndingWithoutAChangeGivesNothing) {
  Result<std::optional<std::string>> cancelled = take(tool("cancel", "exit 1"));
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_FALSE(*cancelled);
  ClipWait short_wait;
  short_wait.limit = std::chrono::milliseconds(600);
  Result<std::optional<std::string>> timed_out = take(tool("slow", "sleep 60"), short_wait);
  ASSERT_TRUE(timed_out) << timed_out.error();
  EXPECT_FALSE(*timed_out);
  Result<std::optional<std::string>> missing = take({(dir / "no-such-tool").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("Could not open Windows screen capture: ", 0), 0u) << missing.error();
  EXPECT_FALSE(fs::exists(runtime / "orvex-captures") && !test::entry_names(runtime / "orvex-captures").empty());
}

TEST(CapturedImage, SizeRules) {
  struct Case {
    std::uint64_t width, height, bytes;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {1ull << 32, 1, 4ull << 32, "Captured image is too large."},
      {1, 1ull << 32, 4ull << 32, "Captured image is too large."},
      {0, 10, 0, "Captured image is too large to attach."},
      {10, 0, 0, "Captured image is too large to attach."},
      {40'000'001, 1, 160'000'004, "Captured image is too large to attach."},
      {53, 754'717, 160'000'004, "Captured image is too large to attach."},
      {40'000'000, 1, 160'000'000, nullptr},
      {8'000, 5'000, 160'000'000, nullptr},
      {10, 10, 399, "Captured image data is incomplete."},
      {10, 10, 401, "Captured image data is incomplete."},
  };
  for (const Case& c : cases) {
    Status s = check_captured_image(c.width, c.height, c.bytes);
    if (c.error) {
      ASSERT_FALSE(s) << c.width << "x" << c.height;
      EXPECT_EQ(s.error(), c.error) << c.width << "x" << c.height;
    } else {
      EXPECT_TRUE(s) << c.width << "x" << c.height << ": " << s.error();
    }
  }
}

TEST(RegionCaptureCommand, TheSettingElseTheFirstInstalledTool) {
  test::TempDir dir;
  fs::path both = dir / "both", xfce = dir / "xfce";
  for (const fs::path& p : {both / "gnome-screenshot", both / "xfce4-screenshooter", xfce / "xfce4-screenshooter"}) {
    test::write_file(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  fs::path settings = dir / "quick-composer.json";
  using Command = std::vector<std::string>;
  EXPECT_EQ(*region_capture_command(settings, both.string()), (Command{"gnome-screenshot", "-a", "-c"}));
  EXPECT_EQ(*region_capture_command(settings, (dir / "none").string() + ":" + xfce.string()),
            (Command{"xfce4-screenshooter", "-r", "-c"}));
  EXPECT_EQ(*region_capture_command(settings, (dir / "none").string()), Command{});
  test::write_file(settings, R"({"regionCaptureCommand": null})");
  EXPECT_EQ(*region_capture_command(settings, both.string()), (Command{"gnome-screenshot", "-a", "-c"}));
  test::write_file(settings, R"({"regionCaptureCommand": ["/opt/shot", "--region", "a b"]})");
  EXPECT_EQ(*region_capture_command(settings, both.string()), (Command{"/opt/shot", "--region", "a b"}));
  for (const char* bad : {R"({"regionCaptureCommand": []})", R"({"regionCaptureCommand": "shot -a"})", "{"}) {
    test::write_file(settings, bad);
    Result<Command> read = region_capture_command(settings, both.string());
    ASSERT_FALSE(read) << bad;
    EXPECT_NE(read.error().find(settings.string()), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace orvex::quick_composer
