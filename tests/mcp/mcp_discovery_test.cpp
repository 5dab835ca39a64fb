#include "mcp/mcp_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "harness/harness_host.h"
#include "json/jsonc.h"
#include "mcp/mcp_fixture.h"
#include "support/command_invoke.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

class McpDiscovery : public test::McpFixture {
 protected:
  std::string fill(std::string text) {
    for (std::size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, project.string());
    return text;
  }
};

TEST_F(McpDiscovery, CommandAnswersEntriesSortedAsBytes) {
  test::write_file(home / ".claude.json", fill(R"({"mcpServers": {"zeta": {"command": "z"}, "Alpha": {"url": "u"}},
    "projects": {"{P}": {"mcpServers": {"zeta": {"type": "sse"}}}}})"));
  test::write_file(home / ".cursor/mcp.json", R"({"mcpServers": {"zeta": {"command": "c"}}})");
  test::write_file(repo / ".mcp.json", R"({"mcpServers": {"zeta": {"command": "r"}}})");
  framework::StateRegistry states;
  auto answer = test::invoke_command(states, "mcp_discover", "{\"cwd\": \"" + project.string() + "\"}");
  ASSERT_TRUE(answer.ok) << answer.json;
  std::string h = home.path().string();
  std::string expected = std::string("[") +
      R"({"provider":"claude","name":"Alpha","scope":"user","configPath":")" + h + R"(/.claude.json","transport":"http","enabled":false},)" +
      R"({"provider":"claude","name":"zeta","scope":"local","configPath":")" + h + R"(/.claude.json","transport":"sse","enabled":true},)" +
      R"({"provider":"claude","name":"zeta","scope":"project","configPath":")" + repo.string() + R"(/.mcp.json","transport":"stdio","enabled":true},)" +
      R"({"provider":"claude","name":"zeta","scope":"user","configPath":")" + h + R"(/.claude.json","transport":"stdio","enabled":false},)" +
      R"({"provider":"cursor","name":"zeta","scope":"user","configPath":")" + h + R"(/.cursor/mcp.json","transport":"stdio","enabled":true}])";
  EXPECT_EQ(answer.json, expected);
}

TEST_F(McpDiscovery, ReadsEachToolsFilesByItsRules) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // path under home ("{P}/" for the project), text
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"project key with backslashes and a trailing one",
       {{".claude.json", R"({"projects": {"{B}\\": {"mcpServers": {"loc": {"command": "x"}}}}})"}},
       {},
       {"claude/loc/local/stdio/on"}},
      {"comments, trailing commas and slashes inside strings",
       {{".cursor/mcp.json", "{\n  // servers\n  \"mcpServers\": { /* one */ \"web\": {\"url\": \"https://x//y\",},\n  },\n}"}},
       {},
       {"cursor/web/user/http/on"}},
      {"OpenCode servers grouping",
       {{".config/opencode/opencode.json", R"({"mcp": {"servers": {"a": {}, "b": {"type": "remote"}}}})"}},
       {},
       {"opencode/a/user/stdio/on", "opencode/b/user/remote/on"}},
      {"OpenCode grouping needs objects only",
       {{".config/opencode/opencode.json", R"({"mcp": {"servers": {"a": {}, "x": 1}}})"}},
       {},
       {"opencode/servers/user/stdio/on"}},
      {"OpenCode timeout block",
       {{".config/opencode/opencode.json", R"({"mcp": {"timeout": {"startup": 5000, "catalog": 1.0}, "s": {}}})"},
        {"{P}/opencode.json", R"({"mcp": {"timeout": {"startup": 0}}})"},
        {"{P}/.opencode/opencode.jsonc", R"({"mcp": {"timeout": {"other": 1}}})"}},
       {},
       {"opencode/s/user/stdio/on", "opencode/timeout/project/stdio/on", "opencode/timeout/project/stdio/on"}},
      {"transports",
       {{".cursor/mcp.json", R"({"mcpServers": {"a": {"url": null}, "b": {"serverUrl": "u"}, "c": {"command": "x"},
          "d": {"type": "sse", "url": "u"}, "e": {"type": ""}, "f": 3}})"}},
       {},
       {"cursor/a/user/http/on", "cursor/b/user/http/on", "cursor/c/user/stdio/on", "cursor/d/user/sse/on",
        "cursor/e/user//on"}},
      {"the enabled rules",
       {{".cursor/mcp.json", R"({"mcpServers": {"both": {"enabled": true, "disabled": true}, "odd": {"enabled": "no"}}})"},
        {".gemini/config/mcp_config.json", R"({"mcpServers": {"on": {"enabled": false}, "off": {"disabled": true}}})"},
        {".codex/config.toml", "[mcp_servers.off]\ncommand = \"x\"\nenabled = false\n[mcp_servers.web]\ncommand = \"x\"\nurl = \"u\"\n"}},
       {},
       {"antigravity-cli/off/user/stdio/off", "antigravity-cli/on/user/stdio/on", "codex/off/user/stdio/off",
        "codex/web/user/http/on", "cursor/both/user/stdio/off", "cursor/odd/user/stdio/on"}},
      {"CODEX_HOME replaces ~/.codex",
       {{".codex/config.toml", "[mcp_servers.home]\ncommand = \"x\"\n"},
        {"codex-home/config.toml", "[mcp_servers.moved]\ncommand = \"x\"\n"}},
       {{"CODEX_HOME", "{H}/codex-home"}},
       {"codex/moved/user/stdio/on"}},
      {"an empty CODEX_HOME reads ~/.codex",
       {{".codex/config.toml", "[mcp_servers.home]\ncommand = \"x\"\n"}},
       {{"CODEX_HOME", ""}},
       {"codex/home/user/stdio/on"}},
      {"Claude's disabled list and the on-demand list",
       {{".claude.json", R"({"mcpServers": {"g": {}, "h": {}}, "projects": {"{P}": {"disabledMcpServers": ["l2", 7],
          "mcpServers": {"l1": {}, "l2": {}}}}})"},
        {".orvex/mcp-on-demand.json", R"({"projects": {"{P}": ["h", 1]}})"},
        {"{P}/.mcp.json", R"({"mcpServers": {"l2": {}, "p": {}}})"}},
       {},
       {"claude/g/user/stdio/off", "claude/h/user/stdio/on", "claude/l1/local/stdio/on", "claude/l2/local/stdio/off",
        "claude/l2/project/stdio/off", "claude/p/project/stdio/on"}},
      {"the walk stops at the folder holding .git",
       {{"work/.mcp.json", R"({"mcpServers": {"above": {}}})"},
        {"work/repo/.mcp.json", R"({"mcpServers": {"root": {}}})"},
        {"work/repo/.cursor/mcp.json", R"({"mcpServers": {"cur": {}}})"},
        {"work/repo/.codex/config.toml", "[mcp_servers.cx]\n"},
        {"{P}/.opencode/opencode.json", R"({"mcp": {"oc": {}}})"}},
       {},
       {"claude/root/project/stdio/on", "codex/cx/project/stdio/on", "cursor/cur/project/stdio/on",
        "opencode/oc/project/stdio/on"}},
      {"unparsable and wrongly typed files add nothing",
       {{".cursor/mcp.json", "{\"mcpServers\": {"},
        {".codex/config.toml", "[[mcp_servers"},
        {".gemini/config/mcp_config.json", R"({"mcpServers": []})"},
        {".config/opencode/opencode.json", "\xff\xfe"}},
       {},
       {}},
      {"OPENCODE_CONFIG naming the user file lists it twice",
       {{".config/opencode/opencode.json", R"({"mcp": {"o": {"enabled": false}}})"}},
       {{"OPENCODE_CONFIG", "{H}/.config/opencode/opencode.json"}},
       {"opencode/o/user/stdio/off", "opencode/o/user/stdio/off"}},
  };
  std::string backslashed;  // as a JSON string's content
  for (char ch : project.string()) backslashed += ch == '/' ? std::string("\\\\") : std::string(1, ch);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, text] : c.files) {
      std::string t = fill(text);
      for (std::size_t at; (at = t.find("{B}")) != std::string::npos;) t.replace(at, 3, backslashed);
      fs::path file = path.rfind("{P}/", 0) == 0 ? project / path.substr(4) : home / path;
      test::write_file(file, t);
    }
    for (const auto& [name, value] : c.env) {
      std::string v = value;
      if (v.rfind("{H}", 0) == 0) v = home.path().string() + v.substr(3);
      env.set(name, v);
    }
    EXPECT_EQ(summary(), c.expected);
    for (const auto& [path, text] : c.files)
      fs::remove(path.rfind("{P}/", 0) == 0 ? project / path.substr(4) : home / path);
    for (const auto& [name, value] : c.env) env.unset(name);
  }
}

TEST_F(McpDiscovery, ProjectEqualToHomeReadsNoProjectFiles) {
  test::write_file(home / ".mcp.json", R"({"mcpServers": {"homefile": {}}})");
  test::write_file(home / ".cursor/mcp.json", R"({"mcpServers": {"mine": {}}})");
  project = home.path();
  EXPECT_EQ(summary(), std::vector<std::string>{"cursor/mine/user/stdio/on"});
}

TEST_F(McpDiscovery, AccountFilesListTheirOwnServersAndDisabledLists) {
  fs::path account = home / "data/com.orvex.desktop/provider-accounts/claude/work/.claude.json";
  test::write_file(account, fill(R"({"projects": {"{P}": {"mcpServers": {"acc": {}}, "disabledMcpServers": ["acc"]}}})"));
  test::write_file(home / ".claude.json", fill(R"({"projects": {"{P}": {"mcpServers": {"acc": {}}}}})"));
  auto entries = discover();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].config_path, (home / ".claude.json").string());
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_EQ(entries[1].config_path, account.string());
  EXPECT_FALSE(entries[1].enabled);
}

TEST_F(McpDiscovery, NoHomeFolderAnswersBeforeReading) {
  for (const char* name : {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"}) env.unset(name);
  framework::StateRegistry states;
  states.manage(std::make_shared<harness::HarnessHost>());
  std::string args = "{\"cwd\": \"" + project.string() + "\"";
  EXPECT_EQ(test::invoke_error(states, "mcp_discover", args + "}"), "Home directory not found");
  EXPECT_EQ(test::invoke_error(states, "mcp_set_enabled",
                               args + R"(, "provider": "codex", "scope": "user", "configPath": "x", "name": "a", "enabled": true})"),
            "Home directory not found");
  EXPECT_EQ(test::invoke_error(states, "mcp_add",
                               args + R"(, "provider": "cursor", "scope": "user", "name": "a", "config": "{\"command\": \"x\"}"})"),
            "Home directory not found");
}

TEST(StripJsonComments, RemovesCommentsAndTrailingCommas) {
  struct Case {
    std::string in, out;
  };
  std::vector<Case> cases = {
      {"{\"a\": 1, // note\n}", "{\"a\": 1 \n}"},
      {"[1, /* x */ 2,]", "[1,  2]"},
      {"\"a//b\" // c", "\"a//b\" \n"},
      {"\"q\\\"//\"", "\"q\\\"//\""},
      {"1 /*/ 2 */ 3", "1  3"},
      {"1 /* open", "1 "},
      {"[1, \n ]", "[1 \n ]"},
      {"[1,  ", "[1,  "},
      {"\",]\"", "\",]\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json::strip_json_comments(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvex::mcp
