/*
 * Runs the MCP on/off switch against real config files in a fixture home and compares the bytes
 * left on disk with the expected text. A test writes a file, calls toggle, which works out the
 * discovery places afresh and passes one server's provider, scope, file and name to
 * set_mcp_server_enabled, then reads the file back. User-scope Claude servers are switched through
 * a per-project on-demand list in the home folder; the other cases edit a provider's own config.
 * Further tests call the guarded file write and the Codex text edit directly, and hold the lock
 * file from a second process to show that the switch waits for it.
 */
#include "mcp/controls/mcp_switch.h"

#include <sys/stat.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "mcp/controls/guarded_write.h"
#include "mcp/controls/on_demand.h"
#include "mcp/mcp_fixture.h"
#include "support/child_process.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class McpSwitchTest : public test::McpFixture {
 protected:
  // places() is worked out anew on each call, so a test that reassigns `project` changes what the
  // switch sees.
  Status toggle(const std::string& provider, const std::string& scope, const fs::path& file, const std::string& name,
                bool on) {
    return set_mcp_server_enabled(places(), {provider, scope, file.string(), name, on});
  }
  std::string on_demand_text() { return test::read_file(home / ".orvex/mcp-on-demand.json"); }
  // The on-demand file groups names by project path, so this is the member under "projects" that
  // the fixture's own toggles change.
  std::string key() { return project.string(); }
};

TEST_F(McpSwitchTest, OnDemandListKeepsSortedNamesPerProject) {
  test::write_file(home / ".claude.json", R"({"mcpServers": {"a": {}, "b": {}, "c": {}}})");
  // The seed is unsorted and holds a foreign member and another project. Adding "b" to ["c", "a"]
  // must give a, b, c and keep both of the others.
  test::write_file(home / ".orvex/mcp-on-demand.json",
                   R"({"zz": {"kept": true}, "projects": {")" + key() + R"(": ["c", "a"], "/other": ["x"]}})");
  ASSERT_TRUE(toggle("claude", "user", home / ".claude.json", "b", true).ok());
  EXPECT_EQ(on_demand_text(), "{\n  \"projects\": {\n    \"/other\": [\n      \"x\"\n    ],\n    \"" + key() +
                                  "\": [\n      \"a\",\n      \"b\",\n      \"c\"\n    ]\n  },\n  \"zz\": {\n    \"kept\": true\n  }\n}");
  // The Claude file itself is not touched when nothing is listed off.
  EXPECT_EQ(test::read_file(home / ".claude.json"), R"({"mcpServers": {"a": {}, "b": {}, "c": {}}})");
  // Taking out the last name drops the project's key as well, so no empty list stays behind.
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(toggle("claude", "user", home / ".claude.json", name, false).ok());
  // "/other" is not the fixture's project and toggle cannot reach it, so its only name is removed
  // through the save function. "projects" then stays as an empty object.
  ASSERT_TRUE(mcp_on_demand_save(home.path(), "/other", "x", false).ok());
  EXPECT_EQ(on_demand_text(), "{\n  \"projects\": {},\n  \"zz\": {\n    \"kept\": true\n  }\n}");
  // The lock file outlives the write that used it.
  EXPECT_TRUE(fs::exists(home / ".orvex/.mcp-on-demand.json.lock"));
}

TEST_F(McpSwitchTest, OnDemandFileIsMadeAndDamagedOneReplaced) {
  test::write_file(home / ".claude.json", R"({"mcpServers": {"g": {}}})");
  test::write_file(home / ".orvex/mcp-on-demand.json", "not json");
  // A list that cannot be parsed counts as empty, and a user-scope Claude server that is not
  // listed shows as off.
  EXPECT_EQ(summary(), std::vector<std::string>{"claude/g/user/stdio/off"});
  ASSERT_TRUE(toggle("claude", "user", home / ".claude.json", "g", true).ok());
  EXPECT_EQ(on_demand_text(), "{\n  \"projects\": {\n    \"" + key() + "\": [\n      \"g\"\n    ]\n  }\n}");
  EXPECT_EQ(summary(), std::vector<std::string>{"claude/g/user/stdio/on"});
}

// Each switch changes one span of the file; everything around it stays byte for byte.
TEST_F(McpSwitchTest, EditsOnlyTheSwitchedValue) {
  // `file` is relative to the home folder, or to the project when it starts with "{P}/". `before`
  // and `after` are whole file texts in which {P} stands for the project path.
  struct Case {
    std::string what, provider, scope, file, name;
    bool on;
    std::string before, after;
  };
  // CRLF line ends, both comment styles, a "//" inside a string and trailing commas: a parse and
  // rewrite would lose some of these, so only a span edit from true to false can match.
  std::string jsonc = "{\r\n  // tools\r\n  \"mcp\" :{ \"web\" : { \"url\":\"https://a//b\", /* x */ \"enabled\":  true ,},\r\n  },\r\n}";
  // Two results need care. The new Codex line goes before the [mcp_servers.cx.env] header, because
  // in TOML a key after that header would belong to env. For Claude, ["x", "y", // k "x"] loses
  // the first x with the comma after it and the last x with the comma before the comment, which
  // leaves "y" and the comment.
  std::vector<Case> cases = {
      {"OpenCode plain layout", "opencode", "user", ".config/opencode/opencode.jsonc", "web", false, jsonc,
       "{\r\n  // tools\r\n  \"mcp\" :{ \"web\" : { \"url\":\"https://a//b\", /* x */ \"enabled\":  false ,},\r\n  },\r\n}"},
      {"OpenCode servers layout adds disabled", "opencode", "user", ".config/opencode/opencode.json", "s", false,
       "{\"mcp\": {\"servers\": {\"s\": {\"type\": \"local\"}}}}",
       "{\"mcp\": {\"servers\": {\"s\": {\"type\": \"local\", \"disabled\": true}}}}"},
      {"OpenCode sets both keys when both are there", "opencode", "user", ".config/opencode/opencode.json", "s", true,
       "{\"mcp\": {\"s\": {\"enabled\": false, \"disabled\": true}}}",
       "{\"mcp\": {\"s\": {\"enabled\": true, \"disabled\": false}}}"},
      {"Antigravity writes disabled", "antigravity-cli", "user", ".gemini/config/mcp_config.json", "g", false,
       "{ \"mcpServers\": { \"g\": {} } }", "{ \"mcpServers\": { \"g\": {\"disabled\": true} } }"},
      {"Codex replaces enabled in place", "codex", "user", ".codex/config.toml", "cx", true,
       "# mine\r\n[mcp_servers.cx]\r\ncommand = \"x\"\r\nenabled = false # off\r\n",
       "# mine\r\n[mcp_servers.cx]\r\ncommand = \"x\"\r\nenabled = true # off\r\n"},
      {"Codex adds one line at the end of the table, in CRLF", "codex", "user", ".codex/config.toml", "cx", false,
       "[mcp_servers.cx]\r\ncommand = \"x\" # c\r\nargs = [\r\n  \"a\",\r\n]\r\n\r\n[mcp_servers.cx.env]\r\nK = \"v\"\r\n",
       "[mcp_servers.cx]\r\ncommand = \"x\" # c\r\nargs = [\r\n  \"a\",\r\n]\r\nenabled = false\r\n\r\n[mcp_servers.cx.env]\r\nK = \"v\"\r\n"},
      {"Codex inline table", "codex", "user", ".codex/config.toml", "cx", false,
       "[mcp_servers]\ncx = { command = \"é\" }\n", "[mcp_servers]\ncx = { command = \"é\", enabled = false }\n"},
      {"Codex dotted keys", "codex", "user", ".codex/config.toml", "cx", false,
       "[mcp_servers]\ncx.command = \"x\"", "[mcp_servers]\ncx.command = \"x\"\ncx.enabled = false"},
      {"Claude off with no projects adds one compact member", "claude", "project", "{P}/.mcp.json", "x", false,
       "{\"mcpServers\": {\"x\": {}}}", ""},
      {"Claude on removes every occurrence with one comma each", "claude", "local", ".claude.json", "x", true,
       "{\"projects\": {\"{P}\": {\"mcpServers\": {\"x\": {}}, \"disabledMcpServers\": [\"x\", \"y\", // k\n \"x\"]}}}",
       "{\"projects\": {\"{P}\": {\"mcpServers\": {\"x\": {}}, \"disabledMcpServers\": [ \"y\" // k\n ]}}}"},
      {"Claude off appends to the list", "claude", "local", ".claude.json", "x", false,
       "{\"projects\": {\"{P}\": {\"mcpServers\": {\"x\": {}}, \"disabledMcpServers\": [\"y\"]}}}",
       "{\"projects\": {\"{P}\": {\"mcpServers\": {\"x\": {}}, \"disabledMcpServers\": [\"y\", \"x\"]}}}"},
  };
  auto fill = [&](std::string t) {
    for (std::size_t at; (at = t.find("{P}")) != std::string::npos;) t.replace(at, 3, project.string());
    return t;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = c.file.rfind("{P}/", 0) == 0 ? project / c.file.substr(4) : home / c.file;
    test::write_file(file, fill(c.before));
    ASSERT_TRUE(fs::exists(file));
    // A mode set on purpose, so the check after the switch shows that a rewritten file keeps its
    // permissions.
    chmod(file.c_str(), 0640);
    auto status = toggle(c.provider, c.scope, file, c.name, c.on);
    ASSERT_TRUE(status.ok()) << status.error();
    // For a project-scope server the off state goes into .claude.json in the home folder, and the
    // shared .mcp.json must stay as it was. That is why this case has an empty `after`.
    if (c.what.rfind("Claude off with no projects", 0) == 0) {
      EXPECT_EQ(test::read_file(file), fill(c.before));
      EXPECT_EQ(test::read_file(home / ".claude.json"),
                "{\"projects\": {\"" + project.string() + "\": {\"disabledMcpServers\": [\"x\"]}}}");
      // The switch made this file, so the removal at the end of the loop, which takes away the
      // case's own file, does not cover it.
      fs::remove(home / ".claude.json");
    } else {
      EXPECT_EQ(test::read_file(file), fill(c.after));
      struct stat st {};
      stat(file.c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    // A save goes through a temporary file, and none may remain beside the target once the switch
    // is done.
    auto leftovers = test::entry_names(file.parent_path());
    for (const auto& n : leftovers) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    // Cases share one home, so a config left here would be discovered along with the next one's,
    // as with opencode.jsonc and opencode.json.
    fs::remove(file);
  }
}

TEST_F(McpSwitchTest, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string provider, scope, file, name;
    std::string message;  // a prefix
    bool read_only = false;
  };
  // The fault is not always in the file being switched. The array and the unparsable text sit in
  // .claude.json while the server is in .mcp.json, and the duplicate "x" lies outside "mcp".
  // "Renamed by hand" asks for a server in a file that was never written, so the entry is not
  // found.
  std::vector<Case> cases = {
      {"Cursor", {{".cursor/mcp.json", R"({"mcpServers": {"c": {}}})"}}, "cursor", "user", ".cursor/mcp.json", "c",
       "Enable/Disable is supported for Claude Code, Codex, OpenCode and Antigravity"},
      {"renamed by hand", {{".cursor/mcp.json", R"({"mcpServers": {"c": {}}})"}}, "antigravity-cli", "user",
       ".gemini/config/mcp_config.json", "c", "This MCP entry has changed or disappeared; refresh and try again"},
      {"read-only", {{".gemini/config/mcp_config.json", R"({"mcpServers": {"g": {}}})"}}, "antigravity-cli", "user",
       ".gemini/config/mcp_config.json", "g", "Configuration is read-only; make it writable before toggling", true},
      {"duplicate property",
       {{".config/opencode/opencode.json", R"({"mcp": {"o": {}}, "x": 1, "x": 2})"}}, "opencode", "user",
       ".config/opencode/opencode.json", "o", "Duplicate JSON property; fix the config before toggling"},
      {"top-level array", {{".claude.json", "[]"}, {"{P}/.mcp.json", R"({"mcpServers": {"p": {}}})"}}, "claude",
       "project", "{P}/.mcp.json", "p", "Configuration  must be an object"},
      {"unparsable Claude file", {{".claude.json", "{"}, {"{P}/.mcp.json", R"({"mcpServers": {"p": {}}})"}},
       "claude", "project", "{P}/.mcp.json", "p", "Invalid JSON configuration: "},
      {"wrongly typed flag", {{".gemini/config/mcp_config.json", R"({"mcpServers": {"g": {"disabled": "yes"}}})"}},
       "antigravity-cli", "user", ".gemini/config/mcp_config.json", "g", "Antigravity CLI disabled must be a boolean"},
      {"Codex flag of another type", {{".codex/config.toml", "[mcp_servers.cx]\nenabled = 1\n"}}, "codex", "user",
       ".codex/config.toml", "cx", "Codex enabled must be a boolean"},
      {"disabled list of another type",
       {{".claude.json", R"({"projects": {"{P}": {"mcpServers": {"l": {}}, "disabledMcpServers": "l"}}})"}}, "claude",
       "local", ".claude.json", "l", "Claude MCP preferences must be an array"},
  };
  auto place = [&](const std::string& p) { return p.rfind("{P}/", 0) == 0 ? project / p.substr(4) : home / p; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, text] : c.files) {
      std::string t = text;
      for (std::size_t at; (at = t.find("{P}")) != std::string::npos;) t.replace(at, 3, project.string());
      test::write_file(place(path), t);
      if (c.read_only) chmod(place(path).c_str(), 0444);
    }
    auto status = toggle(c.provider, c.scope, place(c.file), c.name, false);
    ASSERT_FALSE(status.ok());
    // rfind from position 0 is a prefix test, which leaves room for parser text or other detail
    // after the fixed message.
    EXPECT_EQ(status.error().rfind(c.message, 0), 0u) << status.error();
    for (const auto& [path, text] : c.files) {
      std::string t = text;
      for (std::size_t at; (at = t.find("{P}")) != std::string::npos;) t.replace(at, 3, project.string());
      EXPECT_EQ(test::read_file(place(path)), t) << path;
      chmod(place(path).c_str(), 0644);
      fs::remove(place(path));
    }
  }
  // None of the refusals may have created the on-demand list on the way.
  EXPECT_FALSE(fs::exists(home / ".orvex/mcp-on-demand.json"));
}

TEST_F(McpSwitchTest, MissingProjectFolder) {
  // Set after SetUp, so the folder is never created. The places are still worked out, and the
  // refusal comes from the switch.
  project = home / "nowhere";
  EXPECT_EQ(toggle("codex", "user", home / ".codex/config.toml", "x", true).error(), "Project directory does not exist");
}

TEST(McpWriteFileSynced, RefusesATargetChangedSinceItWasRead) {
  test::TempDir dir;
  fs::path target = dir / "config.json";
  test::write_file(target, "B");
  fs::path temp = dir / ".config.json.x.tmp";
  // The last argument is the text the caller read earlier. The file holds "B" where "A" is
  // expected, so the write is refused and the temporary file does not stay.
  EXPECT_EQ(write_file_synced(temp, target, "C", std::string("A")).error(),
            "Configuration changed while saving; refresh and try again");
  EXPECT_EQ(test::read_file(target), "B");
  EXPECT_FALSE(fs::exists(temp));
  // A target that appeared while none was expected, and one that vanished.
  EXPECT_FALSE(write_file_synced(temp, target, "C", std::nullopt).ok());
  fs::remove(target);
  EXPECT_FALSE(write_file_synced(temp, target, "C", std::string("B")).ok());
  EXPECT_FALSE(fs::exists(target));
  // nullopt means that no target is expected, so with the file gone this is a plain creation.
  EXPECT_TRUE(write_file_synced(temp, target, "C", std::nullopt).ok());
  EXPECT_EQ(test::read_file(target), "C");
}

TEST(McpCodexText, UnparsableTomlGivesTheParsersText) {
  auto r = codex_text_set_enabled("[mcp_servers.x\n", "x", true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Invalid Codex configuration: ", 0), 0u) << r.error();
}

TEST_F(McpSwitchTest, WaitsForAnotherProcessHoldingTheLock) {
  fs::path file = home / ".codex/config.toml";
  test::write_file(file, "[mcp_servers.cx]\ncommand = \"x\"\n");
  fs::path lock = home / ".codex/.config.toml.lock";
  // flock runs the shell while it holds the lock, and `read line` keeps the shell alive until the
  // test sends a line.
  test::RunningChild holder({"/usr/bin/flock", lock.string(), "/bin/sh", "-c", "echo held; read line"});
  ASSERT_TRUE(holder.started());
  // "held" is printed once the lock is taken. Without waiting for it the switch could get there
  // first.
  ASSERT_EQ(holder.read_line(), std::optional<std::string>("held"));
  auto places_now = places();
  auto done = std::async(std::launch::async, [&] {
    return set_mcp_server_enabled(places_now, {"codex", "user", file.string(), "cx", false});
  });
  // A time-out is the wanted result here: the switch is still blocked after 300 ms and the file is
  // unchanged.
  EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(test::read_file(file), "[mcp_servers.cx]\ncommand = \"x\"\n");
  // The line ends `read`, the shell exits and the lock is released, which lets the switch finish.
  holder.send_line("go");
  EXPECT_EQ(holder.wait_exit(), 0);
  auto status = done.get();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(test::read_file(file), "[mcp_servers.cx]\ncommand = \"x\"\nenabled = false\n");
  EXPECT_EQ(test::entry_names(home / ".codex"), (std::set<std::string>{".config.toml.lock", "config.toml"}));
}

}  // namespace
}  // namespace orvex::mcp
