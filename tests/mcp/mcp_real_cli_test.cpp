// The real Codex, Claude Code and OpenCode CLIs from npm, run offline in a
// private home folder, read what the MCP writers and the switch wrote. They
// are installed by scripts/install-agent-clis into ORVEX_AGENT_CLI_PREFIX;
// the tests skip when they are not there.
#include <gtest/gtest.h>

#include "harness/mcp_config_files.h"
#include "json/reader.h"
#include "mcp/controls/mcp_switch.h"
#include "mcp/mcp_add.h"
#include "platform/process_snapshot.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

class McpRealCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prefix = std::getenv("ORVEX_AGENT_CLI_PREFIX");
    if (!prefix) GTEST_SKIP() << "ORVEX_AGENT_CLI_PREFIX is not set (scripts/install-agent-clis)";
    bin = fs::path(prefix) / "node_modules" / ".bin";
    for (const char* tool : {"codex", "claude", "opencode"})
      if (!fs::exists(bin / tool)) GTEST_SKIP() << tool << " is not installed in " << prefix;
    // Outside the system's temporary folder, where Codex refuses its home.
    home = std::make_unique<test::TempDir>(fs::current_path() / "real-cli-homes");
    env.set("HOME", home->path().string());
    env.set("XDG_DATA_HOME", (home->path() / "data").string());
    env.set("XDG_CONFIG_HOME", (home->path() / ".config").string());
    env.set("CODEX_HOME", (home->path() / ".codex").string());
    for (const char* key : {"USERPROFILE", "OPENAI_API_KEY", "ANTHROPIC_API_KEY", "CLAUDE_CONFIG_DIR", "OPENCODE_CONFIG", "APPDATA"})
      env.unset(key);
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    project = home->path() / "repo";
    fs::create_directories(project / ".git");
  }
  McpDiscoveryPlaces places() { return mcp_discovery_places(project.string()).value(); }
  // The tool's output, run in the project folder.
  std::string run(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", project.string(), (bin / tool).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = test::run_child(argv, {.timeout_ms = 60000});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  fs::path bin;
  std::unique_ptr<test::TempDir> home;
  fs::path project;
  test::EnvGuard env;
};

TEST_F(McpRealCli, CodexReadsTheSwitchedFlag) {
  fs::path file = home->path() / ".codex/config.toml";
  test::write_file(file, "# mine\r\n[mcp_servers.db]\r\ncommand = \"db-mcp\"\r\n\r\n[mcp_servers.web]\r\nurl = \"https://h/mcp\"\r\nenabled = true\r\n");
  ASSERT_TRUE(set_mcp_server_enabled(places(), {"codex", "user", file.string(), "db", false}).ok());
  ASSERT_TRUE(set_mcp_server_enabled(places(), {"codex", "user", file.string(), "web", false}).ok());
  auto listed = json::parse(run("codex", {"mcp", "list", "--json"}));
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> seen;
  for (const auto& server : listed->as_array())
    seen.push_back(server["name"].as_string() + (server["enabled"].as_bool() ? " on" : " off"));
  EXPECT_EQ(seen, (std::vector<std::string>{"db off", "web off"}));
}

// Claude Code reads .mcp.json as strict JSON (a commented one is not read at
// all), so the file here keeps only its own spacing and order.
TEST_F(McpRealCli, ClaudeReadsTheServerAddedBesideAnother) {
  fs::path file = project / ".mcp.json";
  test::write_file(file, "{\n  \"mcpServers\": {\"docs\": {\"command\": \"npx\"}},\n  \"a\": 1\n}\n");
  auto config = json::parse(R"({"command": "sec-mcp", "args": ["--x"], "env": {"TOKEN": "t"}})").value();
  ASSERT_TRUE(harness::add_json_mcp_server(file, {"mcpServers"}, "sec", config).ok());
  std::string out = run("claude", {"mcp", "get", "sec"});
  EXPECT_NE(out.find("Command: sec-mcp"), std::string::npos) << out;
  EXPECT_NE(out.find("Project config"), std::string::npos) << out;
}

TEST_F(McpRealCli, OpenCodeReadsTheAddedAndSwitchedServer) {
  auto request = normalize_mcp_add_request("opencode", "web", R"({"url": "https://mcp.example.com/x"})");
  ASSERT_TRUE(request.ok()) << request.error();
  ASSERT_TRUE(mcp_add_run(project.string(), "opencode", "user", request.value(), std::nullopt).ok());
  fs::path file = home->path() / ".config/opencode/opencode.json";
  ASSERT_TRUE(set_mcp_server_enabled(places(), {"opencode", "user", file.string(), "web", false}).ok());
  std::string out = run("opencode", {"mcp", "list"});
  EXPECT_NE(out.find("web"), std::string::npos) << out;
  EXPECT_NE(out.find("disabled"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvex::mcp
