#include "mcp/mcp_add.h"

#include <sys/stat.h>

#include <future>

#include <gtest/gtest.h>

#include "harness/mcp_config_files.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mcp/mcp_fixture.h"
#include "support/child_process.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class McpAddTest : public test::McpFixture {
 protected:
  Status add(const std::string& provider, const std::string& scope, const std::string& name, const std::string& config,
             const std::string& cwd = "") {
    auto request = normalize_mcp_add_request(provider, name, config);
    if (!request.ok()) return std::move(request).take_error();
    return mcp_add_run(cwd.empty() ? project.string() : cwd, provider, scope, request.value(), std::nullopt);
  }
  // A stand-in "opencode" that reports the major version.
  void opencode_version(int major) { tool("opencode", "echo 'opencode " + std::to_string(major) + ".4.1'"); }
};

TEST_F(McpAddTest, ChecksTheRequestInOrder) {
  struct Case {
    std::string provider, name, config, result;  // result: the name and record, or the error
  };
  std::vector<Case> cases = {
      {"cursor", "", R"({"mcpServers": {"one": {"command": "x"}}})", R"(one {"command":"x"})"},
      {"cursor", " one ", R"({"mcpServers": {"one": {"command": "x"}}})", R"(one {"command":"x"})"},
      {"cursor", "two", R"({"mcpServers": {"one": {"command": "x"}}})", "Name does not match the mcpServers entry"},
      {"cursor", "", R"({"mcpServers": {"a": {}, "b": {}}})", "Add one server at a time"},
      {"cursor", "", R"({"mcpServers": []})", "mcpServers must be an object"},
      {"cursor", "", "{nope", "Invalid JSON: "},
      {"cursor", "a", R"({"command": "x", "url": "https://h"})", "Server needs either a command or a URL"},
      {"cursor", "a", R"({"args": []})", "Server needs either a command or a URL"},
      {"cursor", "a", R"({"command": "x", "url": ""})", R"(a {"command":"x","url":""})"},
      {"cursor", "my server", R"({"command": "x"})", "Server name must use letters, numbers, hyphens, or underscores"},
      {"opencode", "my server", R"({"command": "x"})", R"(my server {"command":"x"})"},
      {"opencode", "tab\there", R"({"command": "x"})", "Server name cannot be empty or contain control characters"},
      {"cursor", "tab\there", R"({"command": "x"})", "Server name cannot be empty or contain control characters"},
      {"cursor", "", R"({"command": "x"})", "Server name cannot be empty or contain control characters"},
      {"cursor", "a", "[1]", "Server configuration must be an object"},
      {"antigravity-cli", "a", R"({"url": "https://h"})", R"(a {"serverUrl":"https://h"})"},
      {"antigravity-cli", "a", R"({"url": "https://h", "serverUrl": "https://s"})",
       R"(a {"serverUrl":"https://s","url":"https://h"})"},
      {"opencode", "a", R"({"command": ["npx", "-y", "m"]})", R"(a {"args":["-y","m"],"command":"npx"})"},
      {"opencode", "a", R"({"command": ["npx", ""]})", "OpenCode command must contain non-empty strings"},
      {"opencode", "a", R"({"command": []})", "OpenCode command cannot be empty"},
      {"opencode", "a", R"({"command": ["npx"], "args": []})", "Use either a command array or separate args"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    for (char& ch : name) if (ch == '\t') ch = 'T';
    SCOPED_TRACE(c.provider + " " + name + " " + c.config);
    auto r = normalize_mcp_add_request(c.provider, c.name, c.config);
    std::string got = r.ok() ? r->name + " " + json::to_text(r->record) : r.error();
    if (c.result == "Invalid JSON: ") EXPECT_EQ(got.rfind(c.result, 0), 0u) << got;
    else EXPECT_EQ(got, c.result);
  }
}

TEST_F(McpAddTest, DispatchRefusals) {
  struct Case {
    std::string provider, scope, config, message;
  };
  std::vector<Case> cases = {
      {"zed", "user", R"({"command": "x"})", "Unsupported MCP provider"},
      {"cursor", "local", R"({"command": "x"})", "Unsupported scope for this provider"},
      {"claude_desktop", "project", R"({"command": "x"})", "Unsupported scope for this provider"},
      {"claude_desktop", "user", R"({"url": "https://h"})", "Claude Desktop local configuration requires a command"},
      {"opencode", "local", R"({"command": "x"})", "Invalid OpenCode MCP scope"},
  };
  for (const auto& c : cases) EXPECT_EQ(add(c.provider, c.scope, "a", c.config).error(), c.message) << c.provider;
  test::write_file(home / "file", "x");
  EXPECT_EQ(add("cursor", "user", "a", R"({"command": "x"})", (home / "file").string()).error(),
            "Project directory does not exist");
  EXPECT_FALSE(fs::exists(home / ".cursor"));
}

TEST_F(McpAddTest, JsonWriterMakesTheFileOrSplicesIntoIt) {
  ASSERT_TRUE(add("cursor", "project", "", R"({"mcpServers": {"one": {"command": "x", "args": ["a"]}}})").ok());
  fs::path file = project / ".cursor/mcp.json";
  EXPECT_EQ(test::read_file(file), "{\n  \"mcpServers\": {\n    \"one\": {\n      \"args\": [\n        \"a\"\n      ],\n"
                                   "      \"command\": \"x\"\n    }\n  }\n}");
  EXPECT_EQ(add("cursor", "project", "one", R"({"command": "y"})").error(), "one is already configured in this file");
  std::string commented = "{\n  // mine\n  \"zeta\": 1,\n  \"mcpServers\": {\n    \"old\": {\"command\": \"o\"}, /* keep */\n  },\n}\n";
  test::write_file(file, commented);
  chmod(file.c_str(), 0604);
  ASSERT_TRUE(add("cursor", "project", "new", R"({"url": "https://h/x"})").ok());
  EXPECT_EQ(test::read_file(file), "{\n  // mine\n  \"zeta\": 1,\n  \"mcpServers\": {\n    \"old\": {\"command\": \"o\"}, "
                                   "\"new\": {\"url\":\"https://h/x\"}, /* keep */\n  },\n}\n");
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  // No "mcpServers" yet: one nested member after the last one.
  fs::path desktop = home / "config/Claude/claude_desktop_config.json";
  test::write_file(desktop, "{\"theme\": \"dark\"}");
  ASSERT_TRUE(add("claude_desktop", "user", "d", R"({"command": "x"})").ok());
  EXPECT_EQ(test::read_file(desktop), "{\"theme\": \"dark\", \"mcpServers\": {\"d\": {\"command\":\"x\"}}}");
  // A bad file is left alone.
  fs::path agy = home / ".gemini/config/mcp_config.json";
  for (const std::string& text : {std::string("{\"mcpServers\": ["), std::string("[1]"), std::string("{\"mcpServers\": 2}")}) {
    test::write_file(agy, text);
    auto status = add("antigravity-cli", "user", "g", R"({"url": "https://h"})");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(test::read_file(agy), text);
  }
  EXPECT_EQ(add("antigravity-cli", "user", "g", R"({"url": "https://h"})").error(), "Existing mcpServers must be an object");
  test::write_file(agy, "[1]");
  EXPECT_EQ(add("antigravity-cli", "user", "g", R"({"url": "https://h"})").error(), "Existing config must be a JSON object");
}

TEST_F(McpAddTest, SymlinkedConfigStaysALink) {
  fs::path real = home / "dotfiles/mcp.json";
  test::write_file(real, "{}");
  fs::create_directories(home / ".cursor");
  fs::create_symlink(real, home / ".cursor/mcp.json");
  ASSERT_TRUE(add("cursor", "user", "a", R"({"command": "x"})").ok());
  EXPECT_TRUE(fs::is_symlink(home / ".cursor/mcp.json"));
  EXPECT_EQ(test::read_file(real), "{\"mcpServers\": {\"a\": {\"command\":\"x\"}}}");
}

TEST_F(McpAddTest, OpenCodeLayoutsByVersion) {
  fs::path file = home / ".config/opencode/opencode.json";
  std::string local = R"({"command": "npx", "args": ["-y", "m"], "env": {"K": "v"}, "enabled": false})";
  opencode_version(2);
  ASSERT_TRUE(add("opencode", "user", "loc", local).ok());
  EXPECT_EQ(json::to_text(json::parse(test::read_file(file)).value()),
            R"({"mcp":{"servers":{"loc":{"command":["npx","-y","m"],"disabled":true,"environment":{"K":"v"},"type":"local"}}}})");
  opencode_version(1);
  EXPECT_EQ(add("opencode", "user", "x", R"({"command": "y"})").error(), "Existing OpenCode config uses the 2.x MCP layout");
  fs::remove(file);
  ASSERT_TRUE(add("opencode", "user", "loc", local).ok());
  EXPECT_EQ(json::to_text(json::parse(test::read_file(file)).value()),
            R"({"mcp":{"loc":{"command":["npx","-y","m"],"enabled":false,"environment":{"K":"v"},"type":"local"}}})");
  opencode_version(2);
  EXPECT_EQ(add("opencode", "user", "x", R"({"command": "y"})").error(), "Existing OpenCode config uses the 1.x MCP layout");
  struct Case {
    std::string config, message;
  };
  std::vector<Case> cases = {
      {R"({"url": "ftp://h"})", "MCP URL must use HTTP or HTTPS"},
      {R"({"url": "not a url"})", "Invalid server URL"},
      {R"({"url": "https://h", "args": []})", "OpenCode configuration cannot preserve 'args'"},
      {R"({"url": "https://h", "type": "stdio"})", "OpenCode remote server type must be remote"},
      {R"({"command": "x", "type": "http"})", "OpenCode local server type must be local"},
      {R"({"command": "x", "env": {}, "environment": {}})", "Use either env or environment"},
      {R"({"command": "x", "env": {"K": 1}})", "environment values must be strings"},
      {R"({"command": "x", "enabled": "no"})", "enabled must be a boolean"},
  };
  fs::remove(file);
  for (const auto& c : cases) EXPECT_EQ(add("opencode", "user", "r", c.config).error(), c.message) << c.config;
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(add("opencode", "user", "r", R"({"url": "HTTPS://h", "headers": {"A": "b"}})").ok());
  EXPECT_EQ(json::to_text(json::parse(test::read_file(file)).value()),
            R"({"mcp":{"servers":{"r":{"headers":{"A":"b"},"type":"remote","url":"HTTPS://h"}}}})");
}

TEST_F(McpAddTest, OpenCodeProjectFileChoice) {
  opencode_version(2);
  EXPECT_EQ(opencode_config_path(home.path(), project, "project", std::nullopt), project / "opencode.json");
  test::write_file(project / ".opencode/opencode.jsonc", "{}");
  EXPECT_EQ(opencode_config_path(home.path(), project, "project", std::nullopt), project / ".opencode/opencode.jsonc");
  test::write_file(project / "opencode.jsonc", "{}");
  EXPECT_EQ(opencode_config_path(home.path(), project, "project", std::nullopt), project / "opencode.jsonc");
  EXPECT_EQ(opencode_config_path(home.path(), project, "user", fs::path("/x/o.json")), fs::path("/x/o.json"));
  EXPECT_EQ(opencode_config_path(home.path(), project, "user", std::nullopt), home / ".config/opencode/opencode.json");
  ASSERT_TRUE(add("opencode", "project", "p", R"({"command": "x"})").ok());
  EXPECT_EQ(test::read_file(project / "opencode.jsonc"), "{\"mcp\": {\"servers\": {\"p\": {\"command\":[\"x\"],\"type\":\"local\"}}}}");
}

TEST_F(McpAddTest, SecretSafeClaudeWriterKeepsCommentsOrderAndMode) {
  fs::path file = project / ".mcp.json";
  test::write_file(file, "{\n  // team servers\n  \"mcpServers\": {\n    \"zz\": {\"command\": \"z\"},\n    \"aa\": {\"command\": \"a\"}\n  }\n}\n");
  chmod(file.c_str(), 0640);
  auto config = json::parse(R"({"command": "s", "env": {"TOKEN": "secret"}})").value();
  ASSERT_TRUE(harness::add_json_mcp_server(file, {"mcpServers"}, "sec", config).ok());
  EXPECT_EQ(test::read_file(file), "{\n  // team servers\n  \"mcpServers\": {\n    \"zz\": {\"command\": \"z\"},\n    \"aa\": {\"command\": \"a\"}, "
                                   "\"sec\": {\"command\":\"s\",\"env\":{\"TOKEN\":\"secret\"}}\n  }\n}\n");
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(McpAddTest, WaitsForTheLockAndTwoAddsBothLand) {
  fs::path file = home / ".claude.json";
  test::write_file(file, "{}");
  test::RunningChild holder({"/usr/bin/flock", (home / "..claude.json.lock").string(), "/bin/sh", "-c", "echo held; read line"});
  ASSERT_EQ(holder.read_line(), std::optional<std::string>("held"));
  auto config = json::parse(R"({"command": "s"})").value();
  auto first = std::async(std::launch::async, [&] { return harness::add_json_mcp_server(file, {"mcpServers"}, "a", config); });
  auto second = std::async(std::launch::async, [&] { return harness::add_json_mcp_server(file, {"mcpServers"}, "b", config); });
  EXPECT_EQ(first.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(test::read_file(file), "{}");
  holder.send_line("go");
  EXPECT_EQ(holder.wait_exit(), 0);
  ASSERT_TRUE(first.get().ok());
  ASSERT_TRUE(second.get().ok());
  auto doc = json::parse(test::read_file(file)).value();
  EXPECT_TRUE(doc["mcpServers"].find("a") && doc["mcpServers"].find("b"));
  for (const auto& n : test::entry_names(home.path())) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  EXPECT_TRUE(fs::exists(home / "..claude.json.lock"));
}

}  // namespace
}  // namespace orvex::mcp
