// The role the executable takes, checked from outside with real processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"

namespace orvex::app {
namespace {

class ProcessEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("orvex-entry-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_ / "runtime");
    std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // No display, so the desktop role stops at its build step.
  test::ChildResult run(std::vector<std::string> args, std::optional<std::string> askpass = std::nullopt) {
    args.insert(args.begin(), ORVEX_BINARY);
    test::ChildOptions options;
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    options.env["HOME"] = home_.string();
    options.env["XDG_DATA_HOME"] = (home_ / "data").string();
    options.env["XDG_CACHE_HOME"] = (home_ / "cache").string();
    // An instance socket of its own: no other program's instance takes the launch.
    options.env["XDG_RUNTIME_DIR"] = (home_ / "runtime").string();
    options.env["ORVEX_SSH_ASKPASS_ADDRESS"] = askpass;
    return test::run_child(args, options);
  }

  std::filesystem::path home_;
};

constexpr const char* kDesktop = "error while building Orvex: ";

TEST_F(ProcessEntry, ModeWordIsTheSecondArgumentExactly) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string expected_start;  // of standard output
  } cases[] = {
      {{"control"}, 0, "Orvex local control \xe2\x80\x94 supervise this orchestration run"},
      {{"app"}, 0, "Orvex app access \xe2\x80\x94 use in a thread enabled by /operator."},
      {{"app", "control"}, 1, R"({"error":"Unknown action: control. Use one of: session_manager.list, )"},
      {{"control", "\xff\xfe", "caf\xc3\xa9"}, 1, "{\"error\":\"Unknown action: \xef\xbf\xbd\xef\xbf\xbd. Use one of: list, "},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.expected_start;
    EXPECT_EQ(r.out.substr(0, c.expected_start.size()), c.expected_start);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ProcessEntry, EverythingElseStartsTheDesktopProgram) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"Control"}, {"controls"}, {"APP"}, {"--share", "control"}, {"x", "app"}, {"--autostart"}, {""},
      {"\xff"},
  };
  for (const auto& args : cases) {
    auto r = run(args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.exit_code, 101) << shown;
    EXPECT_EQ(r.signal, 0) << shown;
    EXPECT_EQ(r.err.rfind(kDesktop, 0), 0u) << shown << ": " << r.err;
    // GTK's reason follows the fixed text.
    EXPECT_NE(r.err.find("display", std::string(kDesktop).size()), std::string::npos) << r.err;
  }
}

TEST_F(ProcessEntry, AskpassComesFirst) {
  // Nothing listens there: the helper ends with 1 and writes nothing.
  auto r = run({"control", "x"}, std::string("127.0.0.1:1"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // The desktop role too gives way to the askpass helper.
  r = run({}, std::string("127.0.0.1:1"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");

  // A value that is not valid text does not count as set.
  r = run({"control"}, std::string("\xff\xfe"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Orvex local control", 0), 0u) << r.out;
}

}  // namespace
}  // namespace orvex::app
