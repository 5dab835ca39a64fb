#include "harness_updates/harness_update.h"

#include <httplib.h>

#include <thread>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "harness/harness_fixture.h"
#include "support/command_invoke.h"

namespace orvex::harness_updates {
namespace {

TEST(UpdateFailure, FirstNonEmptyLineOfStderrThenStdout) {
  EXPECT_EQ(update_failure_message("out line\n", "\n  \r\n  first error \r\nsecond\n"), "first error");
  EXPECT_EQ(update_failure_message("\n  only stdout  \n", " \n"), "only stdout");
  EXPECT_EQ(update_failure_message("", "\n"), "Update failed");
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(updater_arguments("pi"), (std::vector<std::string>{"update", "--self"}));
  EXPECT_FALSE(updater_arguments("Claude").has_value());
}

class HarnessUpdate : public test::HarnessFixture {};

TEST_F(HarnessUpdate, RunsTheToolsOwnUpdater) {
  std::string claude = tool("claude", R"(echo "$@" > "$HOME/args"; [ "$FAIL" = 1 ] && exit 2; exit 0
)");
  EXPECT_TRUE(harness_update(claude, "claude", std::nullopt).ok());
  EXPECT_EQ(test::read_file(home / "args"), "update\n");
  env.set("FAIL", "1");
  EXPECT_EQ(harness_update(claude, "claude", std::nullopt).error(), "Update failed");
  EXPECT_EQ(harness_update("/bin/true", "claude", std::nullopt).error(), "harness_update: not a resolved harness CLI");
}

TEST(NpmLatestVersion, ReadsTheRegistrysVersion) {
  httplib::Server server;
  std::string asked;
  server.Get(R"(/(.*)/latest)", [&](const httplib::Request& req, httplib::Response& res) {
    asked = req.path + " " + req.get_header_value("User-Agent") + " " + req.get_header_value("Accept");
    std::string name = req.matches[1];
    if (name == "@anthropic-ai/claude-code") res.set_content(R"({"name":"x","version":"  2.1.0\n"})", "application/json");
    else if (name == "number") res.set_content(R"({"version":2})", "application/json");
    else if (name == "broken") res.set_content("{nope", "application/json");
    else res.status = 404;
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(npm_latest_version("@anthropic-ai/claude-code", origin).value(), "2.1.0");
  EXPECT_EQ(asked, "/@anthropic-ai/claude-code/latest Orvex application/json");
  EXPECT_EQ(npm_latest_version("number", origin).error(), "npm registry returned no version");
  EXPECT_EQ(npm_latest_version("broken", origin).error().rfind("npm registry returned invalid JSON: ", 0), 0u);
  EXPECT_EQ(npm_latest_version("missing", origin).error().rfind("npm registry request failed: ", 0), 0u);
  server.stop();
  thread.join();
  EXPECT_EQ(update_feed_package("codex"), std::optional<std::string>("@openai/codex"));
  EXPECT_EQ(update_feed_package("cline"), std::optional<std::string>("cline"));
  EXPECT_FALSE(update_feed_package("cursor").has_value());
}

// The command asks the registry the usage endpoints name.
TEST_F(HarnessUpdate, TheCommandAsksTheRegistryTheSettingsName) {
  httplib::Server server;
  server.Get("/@openai/codex/latest", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"version":"0.200.1"})", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  test::write_file(home / "data" / "com.orvex.desktop" / "usage-endpoints.json",
                   R"({"npmRegistry":"http://127.0.0.1:)" + std::to_string(port) + R"("})");
  framework::StateRegistry states;
  auto answer = test::invoke_command(states, "harness_latest_version", R"({"provider":"codex"})");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"("0.200.1")");
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace orvex::harness_updates
