// Minimal mode with real windows (openbox under a private X server), the
// power-profiles-daemon stand-in on a private system bus and real
// phone-minimal.json files.
#include "mobile_pc/mobile_pc_minimal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "json/reader.h"
#include "json/writer.h"
#include "mobile_pc/mobile_pc.h"
#include "platform/desktop_windows.h"
#include "platform/power_profiles.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::mobile_pc {
namespace {

namespace fs = std::filesystem;

// Switches minimal mode on and off with real programs and checks the note for the phone, the saved
// file, the power profile and the windows on the screen. The mode and its list are shared by the
// whole process, so every test begins with reset_minimal_mode_for_test, and phone_minimal_load
// then ties the list to a directory. Windows fill the list with phone_minimal_add and
// phone_minimal_remove, while the phone switches the mode with phone_minimal_action. Text
// comparisons go through this function, which puts "err " before an error so that answers and
// refusals fit in one table.
std::string text(const Result<json::Value>& r) { return r.ok() ? json::to_text(*r) : "err " + r.error(); }
json::Value on(bool value) { return json::Object{{"on", value}}; }

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MinimalMode, TheListsRulesAndItsFile) {
  reset_minimal_mode_for_test();
  test::TempDir dir;
  ASSERT_TRUE(phone_minimal_load(dir.path()).ok());
  // A name of blanks only is replaced by the program's own name.
  EXPECT_EQ(text(phone_minimal_add("main", "xterm", "  ")), R"({"active":false,"apps":[{"exe":"xterm","name":"xterm"}]})");
  EXPECT_NE(read(dir / "phone-minimal.json").find("{\n  \"apps\": ["), std::string::npos) << read(dir / "phone-minimal.json");
  // No temporary file may stay behind beside the saved one.
  EXPECT_FALSE(fs::exists(dir / "phone-minimal.json.tmp"));
  // The list holds only xterm here, and each case must leave it that way. Programs are compared
  // without regard to case, so XTERM is a duplicate and ORVEX is still the app itself. A path, an
  // empty name and one of 61 characters are refused, and the quick composer may not change the
  // list at all.
  struct Case {
    std::string window, exe, name, want;
  } cases[] = {
      {"main", "XTERM", "x", "err That app is already in the list"},
      {"main", "orvex", "me", "err Choose an app with a window open"},
      {"main", "ORVEX", "me", "err Choose an app with a window open"},
      {"main", "/usr/bin/vim", "vim", "err Choose an app with a window open"},
      {"main", "", "empty", "err Choose an app with a window open"},
      {"main", std::string(61, 'a'), "long", "err Choose an app with a window open"},
      {"quick-composer", "vim", "vim", "err Only workspace windows can do this"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(phone_minimal_add(c.window, c.exe, c.name)), c.want) << c.exe;
  // A display name that is too long is cut to 60 characters, unlike a program name, which is
  // refused.
  auto long_name = phone_minimal_add("main", "vim", std::string(70, 'n'));
  ASSERT_TRUE(long_name.ok());
  EXPECT_EQ((*long_name)["apps"][1]["name"].as_string().size(), 60u);
  // xterm and vim are in the list already, so app2 to app23 bring it to exactly 24.
  for (int i = 2; i < 24; ++i) ASSERT_TRUE(phone_minimal_add("main", "app" + std::to_string(i), "").ok());
  // xterm is a duplicate as well, so this answer shows which of the two checks runs first.
  EXPECT_EQ(text(phone_minimal_add("main", "xterm", "")), "err Minimal mode closes at most 24 apps") << "limit first";
  EXPECT_EQ((*phone_minimal_remove("main", "VIM"))["apps"].as_array().size(), 23u);
  // The first 31 characters end right after "xterm". They show that the phone gets plain names,
  // where the windows get objects with exe and name.
  EXPECT_EQ(text(phone_minimal_action(json::Object{})).substr(0, 31), R"({"active":false,"apps":["xterm")");

  // Another start reads it back; an "active" without "since" makes the file read as empty and off.
  ASSERT_TRUE(phone_minimal_load(dir.path()).ok());
  EXPECT_EQ((*phone_minimal_list("main"))["apps"].as_array().size(), 23u);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the next load reads it.
  std::ofstream(dir / "phone-minimal.json") << R"({"apps":[{"name":"x","exe":"xterm"}],"active":{"closed":[]}})";
  ASSERT_TRUE(phone_minimal_load(dir.path()).ok());
  EXPECT_FALSE(minimal_mode_is_active());
  EXPECT_EQ(text(phone_minimal_action(json::Object{})), R"({"active":false,"apps":[]})");
}

class MinimalModeDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "no openbox or xterm";
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    if (test::run_child({"/usr/bin/python3", "-c", "import dbusmock"}).exit_code != 0) GTEST_SKIP() << "no python3-dbusmock";
    // This fixture starts a server of its own, because a window manager and the counted windows
    // would otherwise mix with those of other tests.
    server_ = std::make_unique<test::XServer>(std::vector<std::string>{"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb did not start";
    env_.set("DISPLAY", server_->display());
    env_.set("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
    wm_ = std::make_unique<test::RunningChild>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"});
    // Gives openbox up to 100 times 50 ms, five seconds, to announce itself on the root window.
    // The list of open windows is kept by the window manager, so nothing can be counted before
    // that.
    for (int i = 0; i < 100; ++i) {
      if (test::run_child({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Not part of SetUp, because one test needs a bus on which the power service is missing.
  void start_profiles() {
    profiles_ = std::make_unique<test::RunningChild>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "power_profiles_daemon"});
    ASSERT_TRUE(bus_.wait_for_name("net.hadess.PowerProfiles"));
  }
  // Counts windows whose title begins with the given text. A listing that fails counts as no
  // windows.
  std::size_t windows_of(const std::string& title_start) {
    std::size_t n = 0;
    for (const auto& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{}))
      if (w.title.rfind(title_start, 0) == 0) ++n;
    return n;
  }
  // Looks every 50 ms for about ten seconds, and once more after the last pause.
  bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  // The window manager and the power service are destroyed before the X server and the bus they
  // are connected to.
  test::PrivateBus bus_;
  test::EnvGuard env_;
  std::unique_ptr<test::XServer> server_;
  std::unique_ptr<test::RunningChild> wm_, profiles_;
};

TEST_F(MinimalModeDesktop, EnteringClosesTheListedAppsAndLeavingReopensThem) {
  start_profiles();
  reset_minimal_mode_for_test();
  test::TempDir dir;
  ASSERT_TRUE(phone_minimal_load(dir.path()).ok());

  // An empty list: only the power profile and the display.
  EXPECT_EQ(text(phone_minimal_action(on(true))),
            R"({"active":true,"apps":[],"done":true,"note":"Minimal mode on: no picked apps were open"})");
  // Entering the mode sets the saver profile, and leaving it further down brings back "balanced".
  EXPECT_EQ(platform::power_profile_get(), "power-saver");
  EXPECT_TRUE(wait_for([] { return pc_monitor_off_marker() < 0; })) << "the display goes off about 500 ms later";
  // Entering twice must not save the state a second time, or "power-saver" would be kept as the
  // profile to go back to.
  EXPECT_EQ(text(phone_minimal_action(on(true))),
            R"({"active":true,"apps":[],"done":true,"note":"Minimal mode is already on"})");
  EXPECT_EQ(text(phone_minimal_action(on(false))), R"({"active":false,"apps":[],"done":true,"note":"Minimal mode off"})");
  EXPECT_EQ(platform::power_profile_get(), "balanced");
  EXPECT_EQ(text(phone_minimal_action(on(false))),
            R"({"active":false,"apps":[],"done":true,"note":"Minimal mode is already off"})");

  // Two windows of one program, to tell counting windows from counting apps in the checks that
  // follow.
  test::RunningChild first({"/usr/bin/xterm", "-T", "Quiet one", "-e", "sleep 600"});
  test::RunningChild second({"/usr/bin/xterm", "-T", "Quiet two", "-e", "sleep 600"});
  ASSERT_TRUE(wait_for([&] { return windows_of("Quiet") == 2; }))
      << test::run_child({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).out << platform::app_windows().ok();
  auto listing = phone_minimal_list("main");
  ASSERT_TRUE(listing.ok());
  // Position 1 is right behind the opening bracket, so the match has to be the first offer.
  EXPECT_EQ(json::to_text((*listing)["running"]).find(R"({"exe":"xterm","name":"xterm","title":"Quiet)"), 1u)
      << json::to_text(*listing) << " (one offer per program)";
  ASSERT_TRUE(phone_minimal_add("main", "xterm", "Terminal").ok());
  EXPECT_EQ((*phone_minimal_list("main"))["running"], json::Value(json::Array{})) << "a listed app is not offered";

  // Two windows close, but the note counts one app, and it shows the name given in the list.
  EXPECT_EQ(text(phone_minimal_action(on(true))),
            R"({"active":true,"apps":["Terminal"],"done":true,"note":"Minimal mode on: closed 1 app"})");
  // The programs are asked to close and end in their own time, so the count is polled.
  EXPECT_TRUE(wait_for([&] { return windows_of("Quiet") == 0; })) << "both windows asked to close";
  const json::Value saved = json::parse(read(dir / "phone-minimal.json")).value();
  // The full path with links resolved is stored, once for both windows, so the program can be
  // started again from the file alone.
  EXPECT_EQ(json::to_text(saved["active"]["closed"]), "[\"" + fs::canonical("/usr/bin/xterm").string() + "\"]");
  EXPECT_GT(saved["active"]["since"].as_uint(), 0u);

  auto left = phone_minimal_action(on(false));
  ASSERT_TRUE(left.ok());
  EXPECT_EQ((*left)["note"], json::Value("Minimal mode off: reopened 1 app"));
  // The program starts again without its old arguments, so its title is the plain "xterm". One
  // window comes back for the two that were closed.
  EXPECT_TRUE(wait_for([&] { return windows_of("xterm") == 1; })) << "the closed program started again";
  // The reopened terminal isn't held by first or second, so it has to be ended here by its process
  // id.
  for (const auto& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{}))
    if (w.title == "xterm") ::kill(static_cast<pid_t>(w.pid), SIGTERM);
}

TEST_F(MinimalModeDesktop, WithoutTheDaemonThePowerModeStaysAndTheNoteSaysSo) {
  reset_minimal_mode_for_test();
  // Confirms first that no power service answers on this bus, since the notes below depend on it.
  EXPECT_EQ(platform::power_profile_set("power-saver").error(), "This Windows has no power modes");
  // A missing power service doesn't stop the mode from going on or off; the note just gains a
  // sentence in both directions.
  EXPECT_EQ((*phone_minimal_action(on(true)))["note"],
            json::Value("Minimal mode on: no picked apps were open. Power mode stayed as it was"));
  EXPECT_EQ((*phone_minimal_action(on(false)))["note"], json::Value("Minimal mode off. Power mode stayed as it was"));
}

}  // namespace
}  // namespace orvex::mobile_pc
