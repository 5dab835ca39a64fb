// The real Codex, Claude Code and OpenCode CLIs from npm, run offline with a
// private home folder. They are installed by scripts/install-agent-clis into
// the prefix named by ORVEX_AGENT_CLI_PREFIX (make test-core does this); the
// tests skip when they are not there.
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "harness/agent_launch.h"
#include "harness/configured_binary.h"
#include "harness/output_relay.h"
#include "harness/server_relay.h"
#include "harness/version_probe.h"
#include "json/reader.h"
#include "platform/process_snapshot.h"
#include "support/env_guard.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

class RealAgentCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prefix = std::getenv("ORVEX_AGENT_CLI_PREFIX");
    if (!prefix) GTEST_SKIP() << "ORVEX_AGENT_CLI_PREFIX is not set (scripts/install-agent-clis)";
    bin = std::filesystem::path(prefix) / "node_modules" / ".bin";
    for (const char* tool : {"codex", "claude", "opencode"})
      if (!platform::is_executable_file((bin / tool).string())) GTEST_SKIP() << tool << " is not installed in " << prefix;
    // The home folder lies outside the system's temporary folder.
    home = std::make_unique<test::TempDir>(std::filesystem::current_path() / "real-cli-homes");
    env.set("HOME", home->path().string());
    env.set("XDG_DATA_HOME", (home->path() / "data").string());
    env.set("XDG_CONFIG_HOME", (home->path() / "config").string());
    env.unset("USERPROFILE");
    for (const char* key : {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "CODEX_HOME", "CLAUDE_CONFIG_DIR"}) env.unset(key);
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  void TearDown() override { host->kill_all(); }

  std::string tool(const char* name) const { return (bin / name).string(); }
  bool tree_gone(std::uint32_t pid) {
    for (int i = 0; i < 300; ++i) {
      auto tree = platform::process_tree_list({pid});
      bool any = false;
      for (const auto& entry : *tree) any = any || platform::process_is_active(entry.pid);
      if (!any) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::filesystem::path bin;
  std::unique_ptr<test::TempDir> home;
  test::EnvGuard env;
  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
};

TEST_F(RealAgentCli, ProbesAndConfiguredBinaryPass) {
  for (const char* provider : {"codex", "claude", "opencode"}) {
    auto probe = probe_harness_provider(provider, std::nullopt);
    ASSERT_TRUE(probe.ok()) << provider << ": " << probe.error();
    EXPECT_EQ(probe->path, tool(provider == std::string("claude") ? "claude" : provider));
    EXPECT_TRUE(probe->version.has_value()) << provider;
  }
  EXPECT_EQ(check_configured_harness_binary("codex", tool("codex")).value(), tool("codex"));
}

TEST_F(RealAgentCli, CodexAppServerAnswersInitializeAndStopsWhole) {
  HarnessSpawnArgs args;
  args.session_id = "s1";
  args.command = tool("codex");
  args.args = {"app-server"};
  args.cwd = "~";
  args.binary_provider = "codex";
  auto pid = harness_spawn(events, host, args);
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(harness_write(*host, "s1",
                            R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"orvex","version":"0.1.0"}}})",
                            false)
                  .ok());
  ASSERT_TRUE(events.wait_until(
      [](const std::vector<test::RecordedEvent>& all) {
        for (auto& e : all)
          if (e.name == "harness-stdout" && e.payload.find(R"(\"id\":1,\"result\")") != std::string::npos) return true;
        return false;
      },
      30s));
  host->kill_session("s1");
  ASSERT_TRUE(events.wait_for_event("harness-exit", 10s));
  json::Value exit = json::parse(events.named("harness-exit").front().payload).value();
  EXPECT_EQ(exit["pid"].as_uint(), *pid);
  EXPECT_TRUE(tree_gone(*pid));
}

TEST_F(RealAgentCli, OpenCodeServerRelay) {
  auto port = find_free_local_port();
  ASSERT_TRUE(port.ok());
  std::string base = "http://127.0.0.1:" + std::to_string(*port);
  HarnessSpawnArgs args;
  args.session_id = "oc";
  args.command = tool("opencode");
  args.args = {"serve", "--hostname=127.0.0.1", "--port=" + std::to_string(*port)};
  args.cwd = home->path().string();
  args.binary_provider = "opencode";
  auto pid = harness_spawn(events, host, args);
  ASSERT_TRUE(pid.ok()) << pid.error();
  Result<HarnessHttpResponse> config = make_error("not asked");
  for (int i = 0; i < 300; ++i) {
    config = opencode_http_request({base + "/config", "GET", {}, std::nullopt, 2000});
    if (config.ok()) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->status, 200);
  ASSERT_TRUE(open_sse_stream(events, host, "oc", base + "/event", {}).ok());
  ASSERT_TRUE(events.wait_for_event("harness-sse", 20s));
  host->close_sse_stream("oc");
  ASSERT_TRUE(events.wait_for_event("harness-sse-end", 10s));
  auto all = events.events();
  std::size_t last_sse = 0, end = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == "harness-sse") last_sse = i;
    if (all[i].name == "harness-sse-end") end = i;
  }
  EXPECT_LT(last_sse, end);
  EXPECT_EQ(events.named("harness-sse-end").size(), 1u);
  host->kill_session("oc");
  ASSERT_TRUE(events.wait_for_event("harness-exit", 10s));
  EXPECT_TRUE(tree_gone(*pid));
}

}  // namespace
}  // namespace orvex::harness
