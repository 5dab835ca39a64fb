#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "rate_limits/usage_fixture.h"

namespace orvex::rate_limits {
namespace {

class ClaudeUsage : public test::UsageFixture {};

TEST_F(ClaudeUsage, SignInStatesAndAnswers) {
  int next_status = 200;
  https.server().Get("/api/oauth/usage", [&](const httplib::Request&, httplib::Response& res) {
    res.status = next_status;
    res.set_content(next_status == 200 ? R"({"five_hour":{"utilization":12}})" : "denied", "application/json");
  });
  https.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  start();
  const auto creds = home / ".claude" / ".credentials.json";
  EXPECT_EQ(call("fetch_claude_usage"),
            R"({"status":"unavailable","httpStatus":null,"body":null,"error":"Claude not signed in"})");

  struct Case {
    std::string file;
    int status;
    std::string expected;
  };
  std::string future = std::to_string(unix_now_ms() + 3'600'000);
  std::vector<Case> cases = {
      {R"({"claudeAiOauth":{"accessToken":"tok","expiresAt":1000}})", 200,
       R"({"status":"error","httpStatus":401,"body":null,"error":"Claude sign-in expired"})"},
      {R"({"claudeAiOauth":{"accessToken":5},"accessToken":"root"})", 200,
       R"({"status":"unavailable","httpStatus":null,"body":null,"error":"Claude not signed in"})"},
      {R"({"accessToken":"   "})", 200,
       R"({"status":"unavailable","httpStatus":null,"body":null,"error":"Claude not signed in"})"},
      {R"({"claudeAiOauth":{"accessToken":"  tok  ","expiresAt":")" + future + R"("}})", 200,
       R"({"status":"ok","httpStatus":200,"body":"{\"five_hour\":{\"utilization\":12}}","error":null})"},
      {R"({"claudeAiOauth":{"accessToken":"tok","expiresAt":"1e3"}})", 200,
       R"({"status":"ok","httpStatus":200,"body":"{\"five_hour\":{\"utilization\":12}}","error":null})"},
      {R"({"accessToken":"tok"})", 403,
       R"({"status":"error","httpStatus":403,"body":null,"error":"Claude usage is unavailable for this account"})"},
      {R"({"accessToken":"tok"})", 401,
       R"({"status":"error","httpStatus":401,"body":null,"error":"Claude sign-in expired"})"},
      {R"({"accessToken":"tok"})", 500,
       R"j({"status":"error","httpStatus":500,"body":null,"error":"Claude usage request failed (500)"})j"},
  };
  for (const auto& c : cases) {
    test::write_file(creds, c.file);
    next_status = c.status;
    std::size_t before = requests().size();
    EXPECT_EQ(call("fetch_claude_usage"), c.expected) << c.file;
    if (c.expected.find("\"httpStatus\":null") != std::string::npos || c.file.find("1000}") != std::string::npos)
      EXPECT_EQ(requests().size(), before) << "no request for " << c.file;
  }
  auto sent = requests();
  ASSERT_FALSE(sent.empty());
  const auto& first = sent.front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/api/oauth/usage");
  EXPECT_EQ(first.header("Authorization"), "Bearer tok");
  EXPECT_EQ(first.header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(first.header("User-Agent"), "claude-code/2.1.0");

  // Another account reads its own folder; the token never shows in errors.
  test::write_file(home / "data" / "com.orvex.desktop" / "provider-accounts" / "claude" / "w1" / ".credentials.json",
                   R"({"accessToken":"acct"})");
  next_status = 200;
  EXPECT_EQ(call("fetch_claude_usage", R"({"accountId":"w1"})").substr(0, 29), R"({"status":"ok","httpStatus":2)");
  EXPECT_EQ(requests().back().header("Authorization"), "Bearer acct");
  auto refused = test::invoke_command(states, "fetch_claude_usage", R"({"accountId":"a.b"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Invalid provider account id\"");
}

TEST_F(ClaudeUsage, RedirectsStayOnHttpsAndKeepCredentialsHome) {
  test::HttpsServer other(&https);
  std::string other_auth = "unset";
  other.server().Get("/landing", [&](const httplib::Request& req, httplib::Response& res) {
    other_auth = req.get_header_value("Authorization");
    res.set_content(R"({"seven_day":{"utilization":3}})", "application/json");
  });
  other.server().Post("/landing", [&](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  other.start();
  std::string target = "/plain";
  https.server().Get("/api/oauth/usage", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(target == "/plain" ? "http://127.0.0.1:1/plain" : other.origin() + target);
  });
  https.server().Post("/exa.seat_management_pb.SeatManagementService/GetUserStatus",
                      [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.origin() + "/landing", 307); });
  start();
  test::write_file(home / ".claude" / ".credentials.json", R"({"accessToken":"tok"})");
  std::string refused = call("fetch_claude_usage");
  EXPECT_EQ(refused.rfind(R"({"status":"error","httpStatus":null,"body":null,"error":"Claude usage request failed: )", 0), 0u)
      << refused;
  EXPECT_EQ(refused.find("tok"), std::string::npos);

  // To another host the request goes on without its credential.
  target = "/landing";
  EXPECT_EQ(call("fetch_claude_usage"),
            R"({"status":"ok","httpStatus":200,"body":"{\"seven_day\":{\"utilization\":3}}","error":null})");
  EXPECT_EQ(other_auth, "");
  // A key in the body is never sent there.
  test::write_file(home / ".config" / "devin" / "credentials.toml",
                   "api_key = \"devin-key\"\napi_server_url = \"" + https.origin() + "\"\n");
  env.unset("APPDATA");
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.0.0"})"),
            R"({"status":"error","httpStatus":null,"usage":null,"error":"Devin usage request failed: Refused to send credentials to another host"})");
}

class OpenCodeGoUsage : public test::UsageFixture {};

TEST_F(OpenCodeGoUsage, KeySourcesInTheirOrder) {
  int next_status = 200;
  https.server().Get("/zen/go/v1/usage", [&](const httplib::Request&, httplib::Response& res) {
    res.status = next_status;
    res.set_content(R"({"usage":{}})", "application/json");
  });
  start();
  for (const char* name : {"OPENCODE_AUTH_CONTENT", "OPENCODE_CONFIG_CONTENT", "OPENCODE_CONFIG", "OPENCODE_DATA_DIR",
                           "OPENCODE_APPNAME", "UNSET_KEY"})
    env.unset(name);
  const std::string not_connected =
      R"({"status":"unavailable","httpStatus":null,"body":null,"error":"OpenCode Go not connected"})";
  const std::string ok = R"({"status":"ok","httpStatus":200,"body":"{\"usage\":{}}","error":null})";
  auto key_sent = [&] { return requests().back().header("Authorization"); };

  EXPECT_EQ(call("fetch_opencode_go_usage"), not_connected);
  // A JSONC file with comments and trailing commas.
  test::write_file(home / "config" / "opencode" / "opencode.jsonc", R"(// settings
{
  "provider": {
    "opencode-go": {"options": {"apiKey": "{env:UNSET_KEY}"}},
    "opencode": {"options": {"apiKey": " jsonc-key ", "list": ["a,]",],},}, /* end */
  },
})");
  EXPECT_EQ(call("fetch_opencode_go_usage"), ok);
  EXPECT_EQ(key_sent(), "Bearer jsonc-key");
  env.set("UNSET_KEY", "from-env");
  EXPECT_EQ(call("fetch_opencode_go_usage"), ok);
  EXPECT_EQ(key_sent(), "Bearer from-env");
  // OPENCODE_AUTH_CONTENT decides alone when it is an object.
  env.set("OPENCODE_AUTH_CONTENT", "{}");
  EXPECT_EQ(call("fetch_opencode_go_usage"), not_connected);
  env.set("OPENCODE_AUTH_CONTENT", "not json");
  EXPECT_EQ(call("fetch_opencode_go_usage"), ok);
  env.set("OPENCODE_AUTH_CONTENT", R"({"opencode-go":{"key":"auth-key"}})");
  EXPECT_EQ(call("fetch_opencode_go_usage"), ok);
  EXPECT_EQ(key_sent(), "Bearer auth-key");
  env.unset("OPENCODE_AUTH_CONTENT");
  // The credentials file of the data folder, after the configuration files.
  std::filesystem::remove(home / "config" / "opencode" / "opencode.jsonc");
  env.set("OPENCODE_APPNAME", "oc");
  test::write_file(home / "data" / "oc" / "auth.json", R"({"opencode-go":{"key":"file-key"}})");
  EXPECT_EQ(call("fetch_opencode_go_usage"), ok);
  EXPECT_EQ(key_sent(), "Bearer file-key");

  next_status = 403;
  EXPECT_EQ(call("fetch_opencode_go_usage"),
            R"({"status":"unavailable","httpStatus":403,"body":null,"error":"No OpenCode Go subscription"})");
  next_status = 401;
  EXPECT_EQ(call("fetch_opencode_go_usage"),
            R"({"status":"error","httpStatus":401,"body":null,"error":"OpenCode Go sign-in expired"})");
  next_status = 502;
  EXPECT_EQ(call("fetch_opencode_go_usage"),
            R"j({"status":"error","httpStatus":502,"body":null,"error":"OpenCode Go usage request failed (502)"})j");
}

// The data folder's auth.json, then the one under Library/Application Support
// when the first cannot be read; a first file that reads but has no key ends
// the search.
TEST_F(OpenCodeGoUsage, TheSecondCredentialsFileStandsInForAnUnreadableFirst) {
  https.server().Get("/zen/go/v1/usage", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"usage":{}})", "application/json");
  });
  start();
  for (const char* name : {"OPENCODE_AUTH_CONTENT", "OPENCODE_CONFIG_CONTENT", "OPENCODE_CONFIG", "OPENCODE_DATA_DIR", "OPENCODE_APPNAME"})
    env.unset(name);
  const std::filesystem::path first = home / "data" / "opencode" / "auth.json";
  const std::filesystem::path second = home / "Library" / "Application Support" / "opencode" / "auth.json";
  const std::string not_connected =
      R"({"status":"unavailable","httpStatus":null,"body":null,"error":"OpenCode Go not connected"})";
  const std::string ok = R"({"status":"ok","httpStatus":200,"body":"{\"usage\":{}}","error":null})";
  const std::string keyed = R"({"opencode-go":{"key":" second-key "}})";
  struct Case {
    const char* what;
    std::optional<std::string> first, second;  // nullopt: no file; "<dir>": a folder in its place
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"only the second file", std::nullopt, keyed, ok},
      {"a folder where the first file should be", "<dir>", keyed, ok},
      {"neither file", std::nullopt, std::nullopt, not_connected},
      {"a second file without a key", std::nullopt, R"({"opencode-go":{"key":"  "}})", not_connected},
      {"a second file that is not JSON", std::nullopt, "{", not_connected},
      {"a second file that cannot be read", std::nullopt, "<dir>", not_connected},
      {"a readable first file without a key", R"({"other":{}})", keyed, not_connected},
  };
  auto place = [](const std::filesystem::path& path, const std::optional<std::string>& content) {
    std::filesystem::remove_all(path);
    if (!content) return;
    if (*content == "<dir>") std::filesystem::create_directories(path);
    else test::write_file(path, *content);
  };
  for (const Case& c : cases) {
    place(first, c.first);
    place(second, c.second);
    std::size_t before = requests().size();
    EXPECT_EQ(call("fetch_opencode_go_usage"), c.answer) << c.what;
    if (c.answer == ok) {
      ASSERT_EQ(requests().size(), before + 1) << c.what;
      EXPECT_EQ(requests().back().header("Authorization"), "Bearer second-key") << c.what;
    } else {
      EXPECT_EQ(requests().size(), before) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvex::rate_limits
