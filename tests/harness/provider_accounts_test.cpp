/*
 * Checks provider account profiles from end to end: reading who is signed in, choosing the
 * environment of a launched agent, and removing a profile together with its running agents.
 * Commands go through the state registry and launches go straight to harness_spawn, but both work
 * on one host, so a removal sees the agents that a test started. The agents are shell scripts that
 * print their environment as stdout events, which the tests read back from the recording emitter.
 * Profile folders live under the fixture's home, where the tests plant sign-in files and links
 * before they call in.
 */
#include "harness/provider_accounts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "harness/agent_launch.h"
#include "harness/harness_fixture.h"
#include "json/reader.h"
#include "support/command_invoke.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

// Prints the variables an account launch decides, then waits for input.
constexpr const char* kFakeClaude = R"sh(case "$1" in --version) echo "2.1.0 (Claude Code)"; exit 0;; esac
for v in CLAUDE_CONFIG_DIR CLAUDE_SECURESTORAGE_CONFIG_DIR ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN CLAUDE_CODE_OAUTH_TOKEN CODEX_HOME OPENAI_API_KEY CODEX_API_KEY CODEX_ACCESS_TOKEN; do
  eval "printf '%s=%s\n' $v \"\${$v-unset}\""
done
echo ready
while IFS= read -r line; do :; done
)sh";

class ProviderAccounts : public test::HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    // Hands the registry the same host the tests spawn on, so an invoked command acts on those
    // agents.
    states.manage(host);
    install_provider_account_env();
    // Both providers run the same script, so a difference in the printed variables comes from the
    // launch and not from the tool.
    claude = tool("claude", kFakeClaude);
    codex = tool("codex", kFakeClaude);
  }
  void TearDown() override {
    // The fake agents loop on their input after printing, so they would otherwise still be running
    // when a test ends.
    host->kill_all();
    // The seams outlive the fixture object, so hooks set here or in a test are put back to their
    // defaults for the next one.
    launch_seams() = LaunchSeams{};
  }
  test::CommandAnswer invoke(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  // Only builds the path. That lets a test check whether the code under test made or deleted the
  // folder.
  std::filesystem::path folder(const std::string& provider, const std::string& id) {
    return home / "data" / "com.orvex.desktop" / "provider-accounts" / provider / id;
  }
  HarnessSpawnArgs spawn_args(const std::string& session, const std::string& provider, const std::string& account) {
    HarnessSpawnArgs args;
    args.session_id = session;
    // Any provider other than "claude" gets the codex script.
    args.command = provider == "claude" ? claude : codex;
    args.cwd = "~";
    args.binary_provider = provider;
    args.account = HarnessAccount{provider, account};
    return args;
  }
  // The variables the child printed, "NAME=value" lines up to "ready".
  std::string child_env(const std::string& session) {
    // Left with whatever has arrived if the wait fails, so callers can print the partial output in
    // their own messages.
    std::string seen;
    EXPECT_TRUE(events.wait_until([&](const std::vector<test::RecordedEvent>& all) {
      // The predicate may run several times, each time over the whole event list, so it must start
      // from nothing or earlier lines would be repeated.
      seen.clear();
      for (auto& e : all) {
        if (e.name != "harness-stdout") continue;
        auto payload = json::parse(e.payload).value();
        // One emitter records the output of every agent in the test, so lines of other sessions
        // are skipped.
        if (payload["sessionId"].as_string() != session) continue;
        for (auto& line : payload["lines"].as_array()) seen += line.as_string() + "\n";
      }
      // The script prints "ready" after its loop over the variables, so once it is seen all of
      // them are present.
      return seen.find("ready\n") != std::string::npos;
    }));
    return seen;
  }

  std::string claude, codex;
  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
  framework::StateRegistry states;
};

// Builds an auth.json whose id_token carries the given claims as its middle, dot-separated part;
// the outer two parts are the same for any claims. The standard base64 text is turned into the URL
// alphabet, and padding is kept or cut so both forms get tested: 16 bytes of claims encode to 24
// characters ending in "==", or 22 without the padding.
std::string codex_auth(const std::string& claims_json, bool padded) {
  std::string payload = base64_encode(claims_json);
  for (auto& c : payload) c = c == '+' ? '-' : c == '/' ? '_' : c;
  if (!padded)
    while (!payload.empty() && payload.back() == '=') payload.pop_back();
  return R"({"tokens":{"id_token":"eyJhbGciOiJSUzI1NiJ9.)" + payload + R"(.c2ln"}})";
}

TEST_F(ProviderAccounts, IdentityOfEachProvider) {
  // Asking about an account that has no folder yet answers null, not an error, and creates the
  // folder on the way.
  auto first = invoke("provider_account_identity", R"({"provider":"claude","accountId":"work-1"})");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.json, "null");
  EXPECT_TRUE(std::filesystem::is_directory(folder("claude", "work-1")));

  struct Case {
    const char* provider;
    const char* file;
    std::string text;
    const char* expected;
  };
  const std::string auth = "https://api.openai.com/auth", profile = "https://api.openai.com/profile";
  // The answer is compared as exact text, so field order and explicit nulls count. A missing
  // oauthAccount gives null, while one of the wrong type gives an object full of nulls. A plan of
  // "claude_" becomes an empty string once its prefix is gone, not null. For Codex, only a boolean
  // true marks the default organization; the string "true" leaves it null.
  std::vector<Case> cases = {
      {"claude", ".claude.json", R"({"oauthAccount":{"fullName":"A","organizationType":"claude_max"}})",
       R"({"email":null,"name":"A","plan":"Max","organization":null})"},
      {"claude", ".claude.json",
       R"({"oauthAccount":{"displayName":" D ","fullName":"F","emailAddress":"a@b","organizationType":"team","organizationName":"Org"}})",
       R"({"email":"a@b","name":"D","plan":"Team","organization":"Org"})"},
      {"claude", ".claude.json", R"({"oauthAccount":{"organizationType":"claude_"}})",
       R"({"email":null,"name":null,"plan":"","organization":null})"},
      {"claude", ".claude.json", R"({"oauthAccount":"x"})",
       R"({"email":null,"name":null,"plan":null,"organization":null})"},
      {"claude", ".claude.json", R"({"other":1})", "null"},
      {"claude", ".claude.json", "{not json", "null"},
      {"codex", "auth.json",
       codex_auth(R"({"name":"N",")" + profile + R"(":{"email":"p@x"},")" + auth +
                      R"(":{"chatgpt_plan_type":"pro","organizations":[{"title":"A","is_default":false},{"title":"B","is_default":true}]}})",
                  true),
       R"({"email":"p@x","name":"N","plan":"Pro","organization":"B"})"},
      {"codex", "auth.json",
       codex_auth(R"({"email":"e@x",")" + auth + R"(":{"organizations":[{"title":"A","is_default":"true"}]}})", false),
       R"({"email":"e@x","name":null,"plan":null,"organization":null})"},
      {"codex", "auth.json", R"({"tokens":{"id_token":"no-dots"}})", "null"},
      {"codex", "auth.json", R"({"tokens":{"id_token":"a.!!!.c"}})", "null"},
      {"codex", "auth.json", R"({"tokens":{"id_token":5}})", "null"},
  };
  for (const auto& c : cases) {
    // All cases share the id "acct", so each one overwrites the file left by the previous case of
    // that provider.
    test::write_file(folder(c.provider, "acct") / c.file, c.text);
    auto answer = invoke("provider_account_identity",
                         std::string(R"({"provider":")") + c.provider + R"(","accountId":"acct"})");
    EXPECT_TRUE(answer.ok) << c.text;
    EXPECT_EQ(answer.json, c.expected) << c.text;
  }
  // The default Codex account reads $CODEX_HOME, or ~/.codex when it is empty.
  test::write_file(home / ".codex" / "auth.json", codex_auth(R"({"email":"home@codex"})", false));
  env.set("CODEX_HOME", "");
  EXPECT_EQ(invoke("provider_account_identity", R"({"provider":"codex"})").json,
            R"({"email":"home@codex","name":null,"plan":null,"organization":null})");
  // This folder has no auth.json, so null shows that a set CODEX_HOME is not backed up by
  // ~/.codex, which still holds a valid sign-in.
  env.set("CODEX_HOME", (home / "elsewhere").string());
  EXPECT_EQ(invoke("provider_account_identity", R"({"provider":"codex"})").json, "null");
  // The default Claude account reads ~/.claude.json, never CLAUDE_CONFIG_DIR.
  test::write_file(home / ".claude.json", R"({"oauthAccount":{"emailAddress":"home@x"}})");
  // That folder still holds "{not json" from the last Claude case, so reading it would give null
  // instead of home@x.
  env.set("CLAUDE_CONFIG_DIR", folder("claude", "acct").string());
  EXPECT_EQ(invoke("provider_account_identity", R"({"provider":"claude"})").json,
            R"({"email":"home@x","name":null,"plan":null,"organization":null})");
}

TEST_F(ProviderAccounts, RefusedIdsAndProviders) {
  struct Case {
    std::string body;
    const char* command;
    const char* message;
  };
  // For an unsupported provider the message depends on the id: a missing id or "default" fails as
  // an identity question, while "x1" fails earlier, as a profile.
  std::vector<Case> cases = {
      {R"({"provider":"claude","accountId":""})", "provider_account_identity", "Invalid provider account id"},
      {R"({"provider":"claude","accountId":")" + std::string(81, 'a') + "\"}", "provider_account_identity",
       "Invalid provider account id"},
      {R"({"provider":"claude","accountId":"a.b"})", "provider_account_identity", "Invalid provider account id"},
      {R"({"provider":"codex","accountId":"a b"})", "provider_account_identity", "Invalid provider account id"},
      {R"({"provider":"grok"})", "provider_account_identity", "Account identity is not supported for this provider"},
      {R"({"provider":"grok","accountId":"default"})", "provider_account_identity",
       "Account identity is not supported for this provider"},
      {R"({"provider":"grok","accountId":"x1"})", "provider_account_identity",
       "Provider account profiles are not supported for this provider"},
      {R"({"provider":"claude","accountId":"default"})", "provider_account_remove",
       "The default provider account cannot be removed"},
      {R"({"provider":"grok","accountId":"x1"})", "provider_account_remove",
       "Provider account profiles are not supported for this provider"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(c.command, c.body);
    EXPECT_FALSE(answer.ok) << c.body;
    // Errors come back as JSON strings, hence the added quotes.
    EXPECT_EQ(answer.json, "\"" + std::string(c.message) + "\"") << c.body;
  }
  // "Default" with a capital letter is an ordinary id.
  EXPECT_TRUE(invoke("provider_account_identity", R"({"provider":"codex","accountId":"Default"})").ok);
  // The folder shows that the id was taken as a profile, not as the default account, which the
  // comparison would confuse if it ignored case.
  EXPECT_TRUE(std::filesystem::is_directory(folder("codex", "Default")));
}

TEST_F(ProviderAccounts, LaunchEnvironmentPointsAtTheAccountFolder) {
  // Every key is set beforehand, so each launch has to drop its own provider's keys and leave the
  // other provider's alone.
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN", "OPENAI_API_KEY",
                           "CODEX_API_KEY", "CODEX_ACCESS_TOKEN"})
    env.set(name, "secret");
  ASSERT_TRUE(harness_spawn(events, host, spawn_args("c1", "claude", "work-1")).ok());
  std::string dir = folder("claude", "work-1").string();
  std::string claude_env = child_env("c1");
  // The script prints "unset" only for a variable that is absent; one set to an empty string would
  // print nothing after the "=". These checks therefore prove removal, not blanking. The newline
  // added in the search makes a folder match to its end, so "work-1" cannot pass for "work-10".
  for (std::string line : {"CLAUDE_CONFIG_DIR=" + dir, "CLAUDE_SECURESTORAGE_CONFIG_DIR=" + dir,
                           std::string("ANTHROPIC_API_KEY=unset"), std::string("ANTHROPIC_AUTH_TOKEN=unset"),
                           std::string("CLAUDE_CODE_OAUTH_TOKEN=unset"), std::string("OPENAI_API_KEY=secret")})
    EXPECT_NE(claude_env.find(line + "\n"), std::string::npos) << line << "\n" << claude_env;

  ASSERT_TRUE(harness_spawn(events, host, spawn_args("x1", "codex", "w2")).ok());
  std::string codex_env = child_env("x1");
  for (std::string line : {"CODEX_HOME=" + folder("codex", "w2").string(), std::string("OPENAI_API_KEY=unset"),
                           std::string("CODEX_API_KEY=unset"), std::string("CODEX_ACCESS_TOKEN=unset"),
                           std::string("ANTHROPIC_API_KEY=secret")})
    EXPECT_NE(codex_env.find(line + "\n"), std::string::npos) << line << "\n" << codex_env;

  // The default account changes nothing: no config folder is set and the inherited key reaches the
  // agent.
  ASSERT_TRUE(harness_spawn(events, host, spawn_args("d1", "claude", "default")).ok());
  std::string default_env = child_env("d1");
  EXPECT_NE(default_env.find("CLAUDE_CONFIG_DIR=unset\n"), std::string::npos) << default_env;
  EXPECT_NE(default_env.find("ANTHROPIC_API_KEY=secret\n"), std::string::npos) << default_env;
}

TEST_F(ProviderAccounts, RemovalStopsTheAccountsAgentsAndLaunchesThenDeletesTheFolder) {
  auto a = harness_spawn(events, host, spawn_args("s1", "claude", "work-1"));
  auto b = harness_spawn(events, host, spawn_args("s2", "claude", "work-1"));
  // An agent of the same provider but another account, which the removal must leave running.
  auto other = harness_spawn(events, host, spawn_args("s3", "claude", "work-2"));
  ASSERT_TRUE(a.ok() && b.ok() && other.ok());
  // The flags are taken before the removal so the test can see it raise them for both sessions.
  auto stream1 = host->open_sse_entry("s1");
  auto stream2 = host->open_sse_entry("s2");
  // A link inside the folder goes; its target stays.
  test::write_file(home / "keep" / "file", "x");
  std::filesystem::create_directory_symlink(home / "keep", folder("claude", "work-1") / "link");

  // The removal runs while a launch of the same account is on its way.
  Status removed = make_error("not run");
  // The hook runs inside the launch of s4, so the whole removal happens after that launch began
  // and before it ends. The launch must then notice and give up with the cancelled error.
  launch_seams().control_apply_session_env = [&](const std::string&, platform::Environment&) {
    removed = provider_account_remove(*host, "claude", "work-1");
  };
  auto in_flight = harness_spawn(events, host, spawn_args("s4", "claude", "work-1"));
  // Cleared at once because the hook refers to locals of this test and would run the removal again
  // on another launch.
  launch_seams().control_apply_session_env = nullptr;
  ASSERT_FALSE(in_flight.ok());
  EXPECT_EQ(in_flight.error(), kHarnessStartCancelled);
  EXPECT_TRUE(removed.ok()) << removed.error();

  for (std::uint32_t pid : {*a, *b})
    EXPECT_TRUE(events.wait_until([&](const std::vector<test::RecordedEvent>& all) {
      // Exits are matched by pid, with the closing brace included: "pid":12} is not found in
      // "pid":123}. This relies on pid being the last field of the payload.
      for (auto& e : all)
        if (e.name == "harness-exit" && e.payload.find("\"pid\":" + std::to_string(pid) + "}") != std::string::npos)
          return true;
      return false;
    }));
  EXPECT_TRUE(stream1->load() && stream2->load());
  EXPECT_FALSE(std::filesystem::exists(folder("claude", "work-1")));
  EXPECT_TRUE(std::filesystem::exists(home / "keep" / "file"));
  auto left = host->process_records();
  // Only the work-2 agent is left, so the cancelled launch of s4 left no record either.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].pid, *other);

  // Removing an account whose folder is already gone succeeds, so the command can be repeated.
  auto again = invoke("provider_account_remove", R"({"provider":"claude","accountId":"work-1"})");
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.json, "null");
  // A link standing as the account folder itself is removed alone.
  std::filesystem::create_directory_symlink(home / "keep", folder("claude", "linked"));
  EXPECT_TRUE(invoke("provider_account_remove", R"({"provider":"claude","accountId":"linked"})").ok);
  // symlink_status looks at the link itself. Following it would also report a leftover link as
  // missing if its target had been deleted.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder("claude", "linked"))));
  EXPECT_TRUE(std::filesystem::exists(home / "keep" / "file"));
}

}  // namespace
}  // namespace orvex::harness
