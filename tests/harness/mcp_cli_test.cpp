/*
 * Checks how MCP servers are added, listed, removed and logged in to through the agents'
 * command-line tools. Fake tools record the arguments they receive, so a test can tell whether a
 * request went through the tool or was written straight into a configuration file. In these cases
 * servers with headers or env values take the file route and leave no recorded arguments, while
 * plain ones are passed to the tool. Environment variables set by a test steer the fake tool's
 * output and exit code and stay in force until changed or unset. The last test runs a real tool
 * when one is installed.
 */
#include "harness/mcp_cli.h"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "harness/harness_fixture.h"
#include "json/reader.h"
#include "support/command_invoke.h"

namespace orvex::harness {
namespace {

namespace fs = std::filesystem;

// Records its arguments (one a line) and CLAUDE_CONFIG_DIR, then answers
// with $OUT on stdout, $ERR on stderr and exit code $CODE.
constexpr const char* kFakeCli = R"(case "$1" in --version) echo "${VERSION:-2.1.0}"; exit 0;; esac
printf '%s\n' "$@" > "$HOME/args"
echo "${CLAUDE_CONFIG_DIR-unset}" > "$HOME/config-dir"
[ -n "$OUT" ] && printf '%s\n' "$OUT"
[ -n "$ERR" ] && printf '%s\n' "$ERR" >&2
exit "${CODE:-0}"
)";

class McpCli : public test::HarnessFixture {
 protected:
  // Both variables would move a tool's configuration elsewhere, so they are cleared, and tests can
  // expect the files under the temporary home. The nested project folder gives the listing test a
  // parent directory above the repository.
  void SetUp() override {
    HarnessFixture::SetUp();
    states.manage(host);
    for (const char* name : {"claude", "codex", "opencode"}) tool(name, kFakeCli);
    env.unset("CLAUDE_CONFIG_DIR");
    env.unset("CODEX_HOME");
    project = home / "work" / "repo";
    fs::create_directories(project / "src");
  }
  test::CommandAnswer invoke(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  // Reading also deletes the record, so each check sees only what ran since the previous one, and
  // an empty string means that nothing was recorded. The fake tool overwrites the file on each
  // run, so only the latest call is visible. A `--version` call exits before the recording and
  // never shows up here.
  std::string args_seen() {
    std::string text = fs::exists(home / "args") ? test::read_file(home / "args") : "";
    fs::remove(home / "args");
    return text;
  }
  // Adds quotes without escaping, which is enough only while the path holds no quotes or
  // backslashes.
  std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
  framework::StateRegistry states;
  fs::path project;
};

TEST_F(McpCli, ClaudeAddChecksBeforeAnythingRuns) {
  struct Case {
    std::string body;
    std::string message;
  };
  // Left without its closing brace so that each case can append its own fields and close the
  // object.
  std::string cwd = R"({"cwd":)" + quoted(project);
  // Each body breaks one rule and is otherwise valid, so the message can be tied to that rule.
  std::vector<Case> cases = {
      {cwd + R"(,"name":"a.b","config":"{}","scope":"project"})",
       "Server name must use letters, numbers, hyphens, or underscores"},
      {cwd + R"(,"name":"t1","config":"{}","scope":"global"})", "Invalid MCP scope"},
      {cwd + R"(,"name":"t1","config":"[1]","scope":"project"})", "Server configuration must be a JSON object"},
      {R"({"cwd":"/no/such/dir","name":"t1","config":"{}","scope":"project"})", "Project directory does not exist"},
  };
  for (const auto& c : cases) {
    auto answer = invoke("claude_mcp_add", c.body);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"" + c.message + "\"") << c.body;
  }
  // One check after the loop covers all four cases, since a run by any of them would have left the
  // record behind.
  EXPECT_EQ(args_seen(), "");
  // Only the failure is checked, not the wording.
  auto bad_json = invoke("claude_mcp_add", cwd + R"(,"name":"t1","config":"{nope","scope":"project"})");
  EXPECT_FALSE(bad_json.ok);

  auto added = invoke("claude_mcp_add", cwd + R"(,"name":"t1","config":"{\"command\":\"echo\"}","scope":"user"})");
  EXPECT_TRUE(added.ok) << added.json;
  // The config text reaches the tool as one argument, unchanged, followed by the scope.
  EXPECT_EQ(args_seen(), "mcp\nadd-json\nt1\n{\"command\":\"echo\"}\n--scope\nuser\n");
}

TEST_F(McpCli, SecretsGoIntoTheScopesFileNotTheCommandLine) {
  std::string cwd = R"({"cwd":)" + quoted(project);
  // The keys are deliberately out of alphabetical order: a writer that sorted them would put alpha
  // before zeta and fail the position check below. The existing `old` server must also survive the
  // rewrite.
  test::write_file(project / ".mcp.json", "{\n  \"zeta\": 1,\n  \"mcpServers\": {\"old\": {\"command\": \"x\"}},\n  \"alpha\": true\n}\n");
  // The Authorization header is what sends this server down the file route. The config is JSON
  // inside a JSON string, hence the doubled quoting.
  auto add = [&](const std::string& name, const std::string& scope) {
    return invoke("claude_mcp_add", cwd + R"(,"name":")" + name +
                                        R"(","config":"{\"type\":\"http\",\"url\":\"https://h\",\"headers\":{\"Authorization\":\"Bearer s3cret\"}}","scope":")" +
                                        scope + "\"}");
  };
  ASSERT_TRUE(add("t1", "project").ok);
  // No recorded arguments means that the token never appeared on a command line, where other
  // processes could read it.
  EXPECT_EQ(args_seen(), "");
  auto file = json::parse(test::read_file(project / ".mcp.json")).value();
  EXPECT_EQ(file["mcpServers"]["t1"]["headers"]["Authorization"].as_string(), "Bearer s3cret");
  EXPECT_EQ(file["mcpServers"]["old"]["command"].as_string(), "x");
  std::string text = test::read_file(project / ".mcp.json");
  EXPECT_LT(text.find("zeta"), text.find("alpha"));  // the file's own order stays
  // A name already in the file is refused rather than overwritten.
  auto again = add("t1", "project");
  EXPECT_EQ(again.json, "\"t1 is already configured in this file\"");

  ASSERT_TRUE(add("u1", "user").ok);
  ASSERT_TRUE(add("l1", "local").ok);
  auto config = json::parse(test::read_file(home / ".claude.json")).value();
  EXPECT_TRUE(config["mcpServers"].find("u1"));
  // User scope lands in the top-level mcpServers, while local scope lands under the project's
  // entry. That entry is keyed by the canonical path, so a temporary folder reached through a
  // symbolic link is still found.
  EXPECT_TRUE(config["projects"][fs::canonical(project).string()]["mcpServers"].find("l1"));
  EXPECT_EQ(args_seen(), "");

  // Codex: a local server with env goes into config.toml, layout kept.
  test::write_file(home / ".codex" / "config.toml", "# mine\nmodel = \"o3\"\n");
  // B is given before A, and the second value holds a quote, so the expected text shows both the
  // sorting of env keys and the escaping: `q"1` becomes `"q\"1"`.
  auto env_server = json::parse(R"({"command":"srv","args":["--x","y z"],"env":{"B":"2","A":"q\"1"}})").value();
  EXPECT_TRUE(add_mcp_server_via_cli("codex", "user", project.string(), "c1", env_server, std::nullopt).ok());
  EXPECT_EQ(args_seen(), "");
  // The new tables follow the user's text, so the comment and the model line stay as they were.
  EXPECT_EQ(test::read_file(home / ".codex" / "config.toml"),
            "# mine\nmodel = \"o3\"\n\n[mcp_servers.c1]\ncommand = \"srv\"\nargs = [\"--x\", \"y z\"]\n\n"
            "[mcp_servers.c1.env]\n\"A\" = \"q\\\"1\"\n\"B\" = \"2\"\n");
  EXPECT_EQ(add_mcp_server_via_cli("codex", "user", project.string(), "c1", env_server, std::nullopt).error(),
            "c1 is already configured in this file");
}

// A server with env values written into each way config.toml may already
// define mcp_servers: the file reads back with the new server in it, or the
// add is refused and the file stays byte for byte.
TEST_F(McpCli, CodexConfigStaysReadableOrUntouched) {
  // TOML closes an inline table where it is written, so a later `[mcp_servers.fresh]` header would
  // make the whole file invalid. That is why even an empty inline table is refused.
  const std::string inline_refusal = "Could not add fresh: mcp_servers in " + (home / ".codex" / "config.toml").string() +
                                     " is an inline table; write its servers as [mcp_servers.<name>] tables first";
  struct Case {
    const char* name;
    const char* before;
    std::string error;  // empty: added
  } cases[] = {
      {"inline empty", "model = \"o3\"\nmcp_servers = {}\n", inline_refusal},
      {"inline with one", "mcp_servers = { old = { command = \"a\" } }\n# end", inline_refusal},
      {"a table per server", "[mcp_servers.old]\ncommand = \"a\"\n", ""},
      {"dotted keys", "mcp_servers.old.command = \"a\"\nmcp_servers.old.args = []\n", ""},
      {"dotted keys under a header", "[mcp_servers]\nold.command = \"a\"", ""},
      {"no mcp_servers", "model = \"o3\"", ""},
      {"not a table", "mcp_servers = 3\n",
       "Could not add fresh: mcp_servers in " + (home / ".codex" / "config.toml").string() + " is not a table"},
  };
  auto server = json::parse(R"({"command":"srv","args":["a"],"env":{"K":"v"}})").value();
  const fs::path file = home / ".codex" / "config.toml";
  for (const Case& c : cases) {
    test::write_file(file, c.before);
    Status added = add_mcp_server_via_cli("codex", "user", project.string(), "fresh", server, std::nullopt);
    std::string after = test::read_file(file);
    // A refusal has to leave the file byte for byte as it was, so the content is compared as well
    // as the message.
    if (!c.error.empty()) {
      EXPECT_EQ(added.ok() ? "" : added.error(), c.error) << c.name;
      EXPECT_EQ(after, c.before) << c.name;
      continue;
    }
    ASSERT_TRUE(added.ok()) << c.name << ": " << added.error();
    try {
      // Parsing with an independent TOML reader proves validity, which a comparison of text could
      // not. A parse error is turned into a test failure that prints the file.
      toml::table read = toml::parse(after);
      EXPECT_EQ(read["mcp_servers"]["fresh"]["command"].value_or(std::string()), "srv") << c.name;
      EXPECT_EQ(read["mcp_servers"]["fresh"]["env"]["K"].value_or(std::string()), "v") << c.name;
      // The expected value follows from the input: texts that mention `old` must still give its
      // command `a`, and the one without it must give the empty default.
      EXPECT_EQ(read["mcp_servers"]["old"]["command"].value_or(std::string()),
                std::string_view(c.before).find("old") == std::string_view::npos ? "" : "a")
          << c.name;
    } catch (const toml::parse_error& e) {
      ADD_FAILURE() << c.name << ": " << e.description() << "\n" << after;
    }
    // The original text must be an exact prefix of the result, so an add may only append.
    EXPECT_EQ(after.rfind(c.before, 0), 0u) << c.name;
  }
  EXPECT_EQ(args_seen(), "");
}

TEST_F(McpCli, CodexAddArgumentsAndRefusals) {
  auto parse = [](const char* text) { return json::parse(text).value(); };
  struct Case {
    const char* scope;
    const char* config;
    const char* message;
  };
  // Settings the tool has no argument for are refused rather than dropped: even an empty headers
  // object is rejected. The remaining cases cover type mismatches, such as a number in args, and
  // URLs that are malformed or use another scheme.
  std::vector<Case> cases = {
      {"project", R"({"command":"x"})", "Codex CLI adds user-scoped servers only"},
      {"user", "[1]", "Server configuration must be an object"},
      {"user", R"({"url":"https://h","headers":{}})", "codex add cannot preserve 'headers'; edit its config file instead"},
      {"user", R"({"url":"https://h","type":"sse"})", "codex CLI supports HTTP URLs only"},
      {"user", R"({"command":"x","type":"http"})", "Local server type must be stdio"},
      {"user", R"({"url":"not a url"})", "Invalid server URL"},
      {"user", R"({"url":"ftp://h"})", "MCP URL must use HTTP or HTTPS"},
      {"user", R"({"command":""})", "Local server needs a command"},
      {"user", R"({"command":"x","args":"a"})", "args must be an array"},
      {"user", R"({"command":"x","args":[1]})", "args must contain strings"},
      {"user", R"({"command":"x","env":[]})", "env must be an object"},
      {"user", R"({"command":"x","env":{"A":1}})", "env values must be strings"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(add_mcp_server_via_cli("codex", c.scope, project.string(), "n", parse(c.config), std::nullopt).error(),
              c.message)
        << c.config;
  // Every refusal above came before the tool was started.
  EXPECT_EQ(args_seen(), "");
  EXPECT_EQ(add_mcp_server_via_cli("claude", "team", project.string(), "n", parse("{}"), std::nullopt).error(),
            "Invalid Claude MCP scope");
  EXPECT_EQ(add_mcp_server_via_cli("cursor", "user", project.string(), "n", parse("{}"), std::nullopt).error(),
            "Unsupported MCP provider");

  ASSERT_TRUE(add_mcp_server_via_cli("codex", "user", project.string(), "loc",
                                     parse(R"({"type":"stdio","command":"srv","args":["--port","1"]})"), std::nullopt)
                  .ok());
  // The `--` ends the tool's own options, so the server's `--port` is not taken for one of them.
  // The stdio type is checked but not passed on.
  EXPECT_EQ(args_seen(), "mcp\nadd\nloc\n--\nsrv\n--port\n1\n");
  ASSERT_TRUE(add_mcp_server_via_cli("codex", "user", project.string(), "rem",
                                     parse(R"({"url":"https://h/mcp","bearerTokenEnvVar":"TOKEN"})"), std::nullopt)
                  .ok());
  // The argument carries the name of the environment variable, not a token, so this server can go
  // through the command line.
  EXPECT_EQ(args_seen(), "mcp\nadd\nrem\n--url\nhttps://h/mcp\n--bearer-token-env-var\nTOKEN\n");
  ASSERT_TRUE(add_mcp_server_via_cli("claude", "local", project.string(), "c",
                                     parse(R"({"type":"stdio","command":"x","args":[]})"), std::nullopt)
                  .ok());
  // The config was parsed first and is written out again with sorted keys, so the order differs
  // from the input: args, command, type.
  EXPECT_EQ(args_seen(), "mcp\nadd-json\nc\n{\"args\":[],\"command\":\"x\",\"type\":\"stdio\"}\n--scope\nlocal\n");
}

TEST_F(McpCli, ListAddsWebSocketServersOnceUpToTheRepository) {
  // Three entries here must not be added: `std` is not a WebSocket server, `bad.name` is not a
  // valid server name, and `home-ws` already appears in the tool's own output.
  test::write_file(home / ".claude.json",
                   R"({"mcpServers":{"home-ws":{"type":"ws"},"std":{"command":"x"}},"projects":{")" + project.string() +
                       R"(":{"mcpServers":{"proj-ws":{"type":"ws"},"bad.name":{"type":"ws"}}}}})");
  // The .git folder marks where the upward search for .mcp.json files stops, so the `above` server
  // one level higher stays out.
  fs::create_directories(project / ".git");
  test::write_file(project / ".mcp.json", R"({"mcpServers":{"home-ws":{"type":"ws"},"repo-ws":{"type":"ws"}}})");
  test::write_file(home / "work" / ".mcp.json", R"({"mcpServers":{"above":{"type":"ws"}}})");
  // A Windows line ending in the middle checks that names are still recognised and that the tool's
  // text is passed through unaltered.
  env.set("OUT", "listed-ws: ws://x - Connected\r\nhome-ws: something");
  auto answer = invoke("claude_mcp_list", R"({"cwd":)" + quoted(project) + "}");
  ASSERT_TRUE(answer.ok) << answer.json;
  // Servers missing from the tool's output follow it, the project's entry before the repository
  // file's. `home-ws` occurs in the output and in two files, yet is listed once.
  EXPECT_EQ(json::parse(answer.json)->as_string(),
            "listed-ws: ws://x - Connected\r\nhome-ws: something\n"
            "proj-ws: WebSocket server (open Claude /mcp for status)\n"
            "repo-ws: WebSocket server (open Claude /mcp for status)");
  EXPECT_EQ(args_seen(), "mcp\nlist\n");
}

TEST_F(McpCli, RemoveLoginAndFailures) {
  std::string cwd = R"({"cwd":)" + quoted(project);
  // An account keeps its own configuration folder under the data folder, apart from the default
  // one in the home folder.
  fs::path account = home / "data" / "com.orvex.desktop" / "provider-accounts" / "claude" / "w1";
  test::write_file(account / ".claude.json", "{}");
  ASSERT_TRUE(invoke("claude_mcp_remove", cwd + R"(,"name":"t1","scope":"user","configPath":)" +
                                              quoted(account / ".claude.json") + "}")
                  .ok);
  EXPECT_EQ(args_seen(), "mcp\nremove\nt1\n--scope\nuser\n");
  // The tool is pointed at the folder that holds the given file, not at the file itself.
  EXPECT_EQ(test::read_file(home / "config-dir"), account.string() + "\n");
  ASSERT_TRUE(invoke("claude_mcp_remove", cwd + R"(,"name":"t1","scope":"user","configPath":)" +
                                              quoted(home / ".claude.json") + "}")
                  .ok);
  // For the default file the variable stays unset instead of naming the home folder.
  EXPECT_EQ(test::read_file(home / "config-dir"), "unset\n");
  EXPECT_EQ(invoke("claude_mcp_remove", cwd + R"(,"name":"a b","scope":"user"})").json, "\"Invalid MCP server name\"");

  // A CLI that fails with one line on stderr fails with exactly that line.
  env.set("CODE", "1");
  env.set("ERR", "No MCP server found with name: t1");
  EXPECT_EQ(invoke("claude_mcp_remove", cwd + R"(,"name":"t1","scope":"local"})").json,
            "\"No MCP server found with name: t1\"");
  // With text on both streams the message is stderr first, then stdout, joined by a space with the
  // line breaks dropped.
  env.set("OUT", "more");
  EXPECT_EQ(invoke("claude_mcp_remove", cwd + R"(,"name":"t1","scope":"local"})").json,
            "\"No MCP server found with name: t1 more\"");
  // The fake tool would otherwise go on failing, and the logins below expect success.
  env.unset("CODE");
  env.unset("ERR");
  env.unset("OUT");

  // Name rules depend on the provider: a space is accepted here and refused for codex below. The
  // subcommand differs too, `auth` against `login`.
  EXPECT_TRUE(invoke("mcp_provider_login", cwd + R"(,"provider":"opencode","name":"my server"})").ok);
  EXPECT_EQ(args_seen(), "mcp\nauth\nmy server\n");
  EXPECT_EQ(invoke("mcp_provider_login", cwd + R"(,"provider":"codex","name":"my server"})").json,
            "\"Invalid MCP server name\"");
  EXPECT_TRUE(invoke("mcp_provider_login", cwd + R"(,"provider":"codex","name":"s1"})").ok);
  EXPECT_EQ(args_seen(), "mcp\nlogin\ns1\n");
  EXPECT_EQ(invoke("mcp_provider_login", cwd + R"(,"provider":"grok","name":"s1"})").json, "\"Unsupported MCP provider\"");
}

TEST_F(McpCli, OpenCodeMajorVersion) {
  // An empty major stands for a version that must be refused.
  struct Case {
    const char* output;
    std::optional<int> major;
  };
  // The number may follow a `v`, a `+` or a word, and a pre-release suffix does not matter. Only
  // majors 1 and 2 are accepted: 0.9.1 and 3.0.0 parse as versions but are refused like text
  // without any number.
  std::vector<Case> cases = {{"v1.14.19", 1}, {"2.0.0-beta.1", 2}, {"opencode 1.2", 1}, {"+2.1", 2},
                             {"0.9.1", std::nullopt}, {"3.0.0", std::nullopt}, {"none", std::nullopt}};
  for (const auto& c : cases) {
    env.set("VERSION", c.output);
    auto major = read_opencode_major_version(project.string(), std::nullopt);
    // The error repeats the tool's whole output, without the line break that echo adds.
    if (c.major) EXPECT_EQ(major.value(), *c.major) << c.output;
    else EXPECT_EQ(major.error(), std::string("Unsupported OpenCode version: ") + c.output);
  }
}

// The real Claude Code CLI writes the project's server list.
TEST(RealClaudeMcp, AddsAProjectServer) {
  // Without an installed tool the test is skipped, not failed, so the suite still runs on machines
  // that lack it.
  const char* prefix = std::getenv("ORVEX_AGENT_CLI_PREFIX");
  if (!prefix) GTEST_SKIP() << "ORVEX_AGENT_CLI_PREFIX is not set (scripts/install-agent-clis)";
  fs::path bin = fs::path(prefix) / "node_modules" / ".bin";
  if (!fs::exists(bin / "claude")) GTEST_SKIP() << "claude is not installed in " << prefix;
  test::TempDir home(fs::current_path() / "real-cli-homes");
  test::EnvGuard env;
  env.set("HOME", home.path().string());
  env.set("XDG_DATA_HOME", (home / "data").string());
  env.set("XDG_CONFIG_HOME", (home / "config").string());
  // Clears settings inherited from the machine, so the tool works from the temporary home and
  // without an inherited API key.
  for (const char* key : {"USERPROFILE", "ANTHROPIC_API_KEY", "CLAUDE_CONFIG_DIR"}) env.unset(key);
  const char* path = std::getenv("PATH");
  // The installed folder leads PATH so that this copy is found before any other on the machine.
  env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  fs::path project = home / "proj";
  fs::create_directories(project);
  framework::StateRegistry states;
  states.manage(std::make_shared<HarnessHost>());
  // The config has no headers or env values, so the add goes through the real tool instead of
  // being written directly.
  auto answer = test::invoke_command(
      states, "claude_mcp_add",
      R"({"cwd":")" + project.string() + R"(","name":"t1","config":"{\"type\":\"stdio\",\"command\":\"echo\"}","scope":"project"})");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  // Reading the file back confirms that the tool stores a project server where the direct route
  // also writes it, under mcpServers in the project's .mcp.json.
  auto file = json::parse(test::read_file(project / ".mcp.json"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value()["mcpServers"]["t1"]["command"].as_string(), "echo");
}

}  // namespace
}  // namespace orvex::harness
