// The phone apps list over real files (missing, unreadable, with bad
// entries, saved through its temporary file) and the phone's shortcuts to
// those programs, with real programs under a private X server.
#include "mobile_pc/phone_apps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/clock.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_pc/mobile_pc.h"
#include "mobile_pc/pc_control_state.h"
#include "platform/desktop_windows.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::mobile_pc {
namespace {

namespace fs = std::filesystem;

std::string text(const Result<json::Value>& r) { return r.ok() ? json::to_text(*r) : "err " + r.error(); }

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path program(const test::TempDir& dir, const std::string& name, bool executable = true) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\nexec sleep 600\n";
  ::chmod(p.c_str(), executable ? 0755 : 0644);
  return p;
}

const std::string kDefaults = R"({"apps":[{"detail":"This app","id":"orvex","name":"Orvex"}]})";

TEST(PhoneApps, DefaultsWithoutAFileAndTheFirstChangeWritesItWhole) {
  reset_pc_control_state_for_test();
  test::TempDir dir;
  ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
  EXPECT_EQ(text(phone_apps_list("main")), kDefaults);
  EXPECT_FALSE(fs::exists(dir / "phone-apps.json")) << "nothing written at start";

  const fs::path tool = program(dir, "tool");
  auto added = phone_apps_add("main", tool.string());
  ASSERT_TRUE(added.ok()) << added.error();
  const auto& apps = (*added)["apps"].as_array();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[1]["name"], json::Value("tool"));
  EXPECT_EQ(apps[1]["detail"], json::Value(tool.string()));
  EXPECT_EQ(apps[1]["id"].as_string().size(), 36u);
  const std::string saved = read(dir / "phone-apps.json");
  EXPECT_EQ(saved.substr(0, 8), "[\n  {\n  ") << "two-space indent";
  EXPECT_NE(saved.find(R"("kind": "path")"), std::string::npos) << saved;
  EXPECT_FALSE(fs::exists(dir / "phone-apps.json.tmp"));

  struct Case {
    std::string window, path, want;
  } cases[] = {
      {"main", tool.string(), "err That app is already in the list"},
      {"main", (dir / "missing").string(), "err Choose a program (.exe) that exists"},
      {"main", dir.path().string(), "err Choose a program (.exe) that exists"},
      {"main", program(dir, "notes.txt", false).string(), "err Choose a program (.exe)"},
      {"main", "tool", "err Choose a program (.exe) that exists"},
      {"quick-composer", tool.string(), "err Only workspace windows can do this"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(phone_apps_add(c.window, c.path)), c.want) << c.path;
  EXPECT_EQ(text(phone_apps_list("quick-composer")), "err Only workspace windows can do this");
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(phone_apps_add("main", program(dir, "p" + std::to_string(i)).string()).ok());
  EXPECT_EQ(text(phone_apps_add("main", tool.string())), "err The phone shows at most 24 apps");

  // Another start reads the saved list back; remove and reset save too.
  ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
  EXPECT_EQ((*phone_apps_list("main"))["apps"].as_array().size(), 24u);
  const std::string id = (*phone_apps_list("main"))["apps"][1]["id"].as_string();
  EXPECT_EQ((*phone_apps_remove("main", id))["apps"].as_array().size(), 23u);
  EXPECT_EQ((*phone_apps_remove("main", "no-such-id"))["apps"].as_array().size(), 23u);
  EXPECT_EQ(text(phone_apps_reset("main")), kDefaults);
  ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
  EXPECT_EQ(text(phone_apps_list("main")), kDefaults);
}

TEST(PhoneApps, BadFilesLoadTheDefaultsAndBadEntriesAreDropped) {
  struct Case {
    std::string file, want;
    bool kept_bad;
  } cases[] = {
      {R"([{"id":"a","kind":"path","path":"/bin/sh"}])", kDefaults, true},
      {"not json", kDefaults, true},
      {R"([{"id":"a","name":"Rel","kind":"path","path":"bin/sh"},{"id":"b","name":"Sh","kind":"path","path":"/bin/sh"}])",
       R"({"apps":[{"detail":"/bin/sh","id":"b","name":"Sh"}]})", false},
      {R"([{"id":"s","name":"Up","kind":"store","package":"Vendor.App","exe":"..\\up.exe"},)"
       R"({"id":"t","name":"Store","kind":"store","package":"Vendor.App","exe":"app/x"}])",
       R"x({"apps":[{"detail":"Microsoft Store app (Vendor.App)","id":"t","name":"Store"}]})x", false},
      {"[]", R"({"apps":[]})", false},
  };
  for (const Case& c : cases) {
    reset_pc_control_state_for_test();
    test::TempDir dir;
    std::ofstream(dir / "phone-apps.json") << c.file;
    ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
    EXPECT_EQ(text(phone_apps_list("main")), c.want) << c.file;
    EXPECT_EQ(fs::exists(dir / "phone-apps.json.bad"), c.kept_bad) << c.file;
  }
}

// Shortcuts to a real program under Xvfb with openbox: found and running
// flags, open, close and the refusals.
TEST(PhoneShortcuts, FlagsActionsAndRefusals) {
  if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "no openbox or xterm";
  test::XServer server({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  test::EnvGuard env;
  env.set("DISPLAY", server.display());
  test::RunningChild wm({"/usr/bin/openbox", "--sm-disable"});
  for (int i = 0; i < 100; ++i) {
    if (test::run_child({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reset_pc_control_state_for_test();
  test::TempDir dir;
  ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
  const std::string xterm = fs::canonical("/usr/bin/xterm").string();
  ASSERT_TRUE(phone_apps_add("main", xterm).ok());
  const fs::path gone = program(dir, "gone");
  ASSERT_TRUE(phone_apps_add("main", gone.string()).ok());
  fs::remove(gone);
  auto listed = [] { return json::to_text((*pc_shortcuts())["apps"]); };
  auto ids = (*pc_shortcuts())["apps"];
  const std::string term = ids[1]["id"].as_string(), missing = ids[2]["id"].as_string();
  EXPECT_EQ(listed(), R"([{"found":true,"id":"orvex","name":"Orvex","running":false,"self":true},)"
                      R"({"found":true,"id":")" + term + R"(","name":"xterm","running":false,"self":false},)"
                      R"({"found":false,"id":")" + missing + R"(","name":"gone","running":false,"self":false}])");
  auto act = [](const std::string& id, const std::string& action) {
    return text(pc_shortcut(nullptr, json::parse(R"({"id":")" + id + R"(","action":")" + action + R"("})").value()));
  };
  struct Case {
    std::string id, action, want;
  } cases[] = {
      {missing, "open", "err gone isn't installed where it was"},
      {term, "close", "err xterm isn't open"},
      {term, "minimize", "err It has no window open"},
      {"removed", "open", "err That app was removed from the list on the computer"},
      {"orvex", "close", "err Orvex can't close itself from the phone; use Restart"},
      {"orvex", "open", "err Orvex has no window open"},
      {term, "launch", "err Unsupported action"},
  };
  for (const Case& c : cases) EXPECT_EQ(act(c.id, c.action), c.want) << c.id << " " << c.action;
  EXPECT_EQ(text(pc_shortcut(nullptr, json::parse(R"({"id":5})").value())), "err Missing app");

  EXPECT_EQ(act(term, "open"), R"({"done":true,"note":"Opening"})");
  std::string now;
  for (int i = 0; i < 200 && now.find(R"("name":"xterm","running":true)") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = listed();
  }
  EXPECT_NE(now.find(R"("name":"xterm","running":true)"), std::string::npos) << now;
  EXPECT_EQ(act(term, "open"), R"({"done":true})") << "brought forward, not started again";
  auto pids = pc_windowed_pids_of_program(xterm);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_EQ(act(term, "close"), R"({"done":true})");
  for (int i = 0; i < 200 && !pc_windowed_pids_of_program(xterm).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(pc_windowed_pids_of_program(xterm).empty()) << "closed through the window manager";
  if (::kill(static_cast<pid_t>(pids[0]), 0) == 0) ::kill(static_cast<pid_t>(pids[0]), SIGKILL);

  // A restart whose program can no longer start says so on standard error,
  // after the phone has had its answer.
  const fs::path stuck = program(dir, "stuck");
  ASSERT_TRUE(phone_apps_add("main", stuck.string()).ok());
  ::chmod(stuck.c_str(), 0644);  // it may no longer run
  const std::string stuck_id = (*pc_shortcuts())["apps"][3]["id"].as_string();
  const fs::path log = dir / "stderr";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int into = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(into, 2);
  ::close(into);
  EXPECT_EQ(act(stuck_id, "restart"), R"({"done":true,"note":"Restarting"})");
  std::string said;
  for (int i = 0; i < 200 && said.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    said = read(log);
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(said.rfind("orvex: couldn't reopen " + stuck.string() + ": ", 0), 0u) << said;
  EXPECT_GT(said.size(), ("orvex: couldn't reopen " + stuck.string() + ": \n").size()) << said;
}

// A program opened from the phone starts in its own folder, whatever the
// desktop's working directory; one whose folder went away says so.
TEST(PhoneShortcuts, OpenedProgramsStartInTheirFolder) {
  reset_pc_control_state_for_test();
  test::TempDir dir;
  ASSERT_TRUE(phone_apps_load_from(dir.path()).ok());
  const fs::path folder = dir / "tools dir";
  fs::create_directories(folder);
  const fs::path script = folder / "where";
  std::ofstream(script) << "#!/bin/sh\npwd -P > \"" << (dir / "seen.tmp").string() << "\"\nmv \""
                        << (dir / "seen.tmp").string() << "\" \"" << (dir / "seen").string() << "\"\n";
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(phone_apps_add("main", script.string()).ok());
  const std::string id = (*pc_shortcuts())["apps"][1]["id"].as_string();
  EXPECT_EQ(text(pc_shortcut(nullptr, json::parse(R"({"id":")" + id + R"(","action":"open"})").value())),
            R"({"done":true,"note":"Opening"})");
  for (int i = 0; i < 400 && !fs::exists(dir / "seen"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(read(dir / "seen"), fs::canonical(folder).string() + "\n");

  const fs::path gone = dir / "gone" / "tool";
  auto started = launch_program_detached(gone.string());
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvex::mobile_pc
