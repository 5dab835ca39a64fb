#include <gtest/gtest.h>

#include <filesystem>

#include "app_services/context.h"
#include "common/clock.h"
#include "json/reader.h"
#include "rate_limits/usage_fixture.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

class DevinUsage : public test::UsageFixture {};

TEST_F(DevinUsage, AsksTheSeatServiceAndCondensesItsAnswer) {
  int next_status = 200;
  std::string next_body = R"({"userStatus":{}})", body_seen;
  https.server().Post("/exa.seat_management_pb.SeatManagementService/GetUserStatus",
                      [&](const httplib::Request& req, httplib::Response& res) {
                        body_seen = req.body;
                        res.status = next_status;
                        res.set_content(next_body, "application/json");
                      });
  start();
  env.unset("APPDATA");
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"({"status":"unavailable","httpStatus":null,"usage":null,"error":"Devin not signed in"})");
  // The server address of the file is taken only over https; the key is the
  // first usable one.
  test::write_file(home / ".config" / "devin" / "credentials.toml",
                   "windsurf_api_key = \"  \"\napi_key = \"devin-key\"\napi_server_url = \"" + https.origin() + "//\"\n");
  const std::string unknown = R"({"status":"error","httpStatus":null,"usage":null,"error":"Devin CLI version unknown"})";
  for (std::string bad : {std::string(41, '1'), std::string(""), std::string("1 2"), std::string("1_2")})
    EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":")" + bad + "\"}"), unknown) << bad;
  EXPECT_TRUE(requests().empty());

  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":" 1.2.3 "})"),
            R"({"status":"ok","httpStatus":200,"usage":{"name":null,"email":null,"plan":null,"dailyRemainingPercent":null,"dailyResetsAt":null,"weeklyRemainingPercent":null,"weeklyResetsAt":null,"extraUsageBalanceMicros":null},"error":null})");
  auto sent = requests().back();
  EXPECT_EQ(body_seen, R"({"metadata":{"apiKey":"devin-key","ideName":"orvex","ideVersion":")" +
                           std::string(app::kVersion) + R"(","extensionName":"devin-cli","extensionVersion":"1.2.3"}})");
  EXPECT_EQ(sent.header("Connect-Protocol-Version"), "1");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");

  next_body = R"({"userStatus":{"name":" Ada ","email":"a@x","planStatus":{"dailyQuotaResetAtUnix":"1700000000",
    "dailyQuotaRemainingPercent":130,"weeklyQuotaResetAtUnix":5,"weeklyQuotaRemainingPercent":40,
    "overageBalanceMicros":"-25","planInfo":{"planName":"Pro","hideWeeklyQuota":true}}}})";
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"({"status":"ok","httpStatus":200,"usage":{"name":"Ada","email":"a@x","plan":"Pro","dailyRemainingPercent":100.0,"dailyResetsAt":1700000000,"weeklyRemainingPercent":null,"weeklyResetsAt":null,"extraUsageBalanceMicros":-25},"error":null})");
  next_body = R"({"userStatus":{"planStatus":{"dailyQuotaResetAtUnix":9,"planInfo":{"billingStrategy":" BILLING_STRATEGY_QUOTA "}}}})";
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"({"status":"ok","httpStatus":200,"usage":{"name":null,"email":null,"plan":null,"dailyRemainingPercent":0.0,"dailyResetsAt":9,"weeklyRemainingPercent":null,"weeklyResetsAt":null,"extraUsageBalanceMicros":0},"error":null})");
  next_body = "[]";
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"({"status":"error","httpStatus":200,"usage":null,"error":"Devin usage response was unexpected"})");
  next_status = 403;
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"({"status":"error","httpStatus":403,"usage":null,"error":"Devin sign-in expired"})");
  next_status = 500;
  EXPECT_EQ(call("fetch_devin_usage", R"({"cliVersion":"1.2.3"})"),
            R"j({"status":"error","httpStatus":500,"usage":null,"error":"Devin usage request failed (500)"})j");
}

class PiUsage : public test::UsageFixture {
 protected:
  fs::path agent() const { return home / ".pi" / "agent"; }
};

TEST_F(PiUsage, SignInChecksWindowsAndAChangedSignIn) {
  std::string codex_body, anthropic_body = R"({"five_hour":null,"seven_day":{"utilization":20,"resets_at":"2026-01-01T00:00:00Z"}})";
  std::function<void()> during_request;
  https.server().Get("/backend-api/wham/usage", [&](const httplib::Request&, httplib::Response& res) {
    if (during_request) during_request();
    res.set_content(codex_body, "application/json");
  });
  https.server().Get("/api/oauth/usage", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(anthropic_body, "application/json");
  });
  start();
  env.unset("PI_CODING_AGENT_DIR");
  std::string later = std::to_string(unix_now_ms() + 3'600'000);
  auto pi = [&](const char* provider) { return call("fetch_pi_usage", std::string(R"({"provider":")") + provider + "\"}"); };

  EXPECT_EQ(pi("openai-codex"),
            R"({"status":"unavailable","message":"Sign in to this provider through Pi, then refresh usage."})");
  env.set("PI_CODING_AGENT_DIR", "relative/dir");
  EXPECT_EQ(pi("openai-codex"),
            R"({"status":"unavailable","message":"Pi usage needs an absolute configuration directory. Check PI_CODING_AGENT_DIR."})");
  env.set("PI_CODING_AGENT_DIR", "~/.pi/agent");

  struct Case {
    std::string auth;
    std::string models;
    std::string expected;
  };
  std::vector<Case> cases = {
      {R"({"openai-codex":{"type":"oauth","access":"t","expires":)" + later + "}}", "",
       R"({"status":"unavailable","message":"Pi's Codex account could not be identified. Sign in through Pi again."})"},
      {R"({"openai-codex":{"type":"api_key"}})", "",
       R"({"status":"unavailable","message":"Subscription usage is unavailable for Pi API keys."})"},
      {R"({"openai-codex":{"type":"oauth","access":"t","expires":1.7e12,"accountId":"a"}})", "",
       R"({"status":"error","message":"Pi credentials are invalid. Sign in through Pi again."})"},
      {R"({"openai-codex":{"type":"oauth","access":"t","expires":5,"accountId":"a"}})", "",
       R"({"status":"unavailable","message":"Pi sign-in expired. Resume or sign in through Pi, then refresh usage."})"},
      {R"({"openai-codex":{"type":"oauth","access":"t","expires":)" + later + R"(,"accountId":"a"}})",
       R"({"providers":{"openai-codex":{"models":[{"baseUrl":null}]}}})",
       R"({"status":"unavailable","message":"Usage is unavailable for custom Pi authentication or endpoints."})"},
      {"{broken", "", R"({"status":"error","message":"Pi configuration contains invalid JSON."})"},
  };
  for (const auto& c : cases) {
    test::write_file(agent() / "auth.json", c.auth);
    if (c.models.empty()) fs::remove(agent() / "models.json");
    else test::write_file(agent() / "models.json", c.models);
    EXPECT_EQ(pi("openai-codex"), c.expected) << c.auth;
  }
  EXPECT_TRUE(requests().empty());

  fs::remove(agent() / "models.json");
  test::write_file(agent() / "auth.json",
                   R"({"openai-codex":{"type":"oauth","access":"tok","expires":)" + later + R"(,"accountId":"acct-1"},
                       "anthropic":{"type":"oauth","access":"ant","expires":)" + later + "}}");
  struct Answer {
    std::string body;
    std::string expected;
  };
  const std::string unexpected = R"({"status":"error","message":"Pi usage response was unexpected. Try refreshing."})";
  std::vector<Answer> answers = {
      {R"({"rate_limit":{"primary_window":{"limit_window_seconds":18000,"used_percent":100,"reset_at":10},"secondary_window":{"limit_window_seconds":604800,"used_percent":5.5}}})",
       R"({"status":"ok","windows":{"session":{"usedPercent":100.0,"windowMinutes":300,"resetsAt":10000},"weekly":{"usedPercent":5.5,"windowMinutes":10080,"resetsAt":null}}})"},
      {R"({"rate_limit":{"primary_window":{"limit_window_seconds":18000,"used_percent":1},"secondary_window":{"limit_window_seconds":3600,"used_percent":1}}})",
       unexpected},
      {R"({"rate_limit":{"primary_window":{"limit_window_seconds":90,"used_percent":1}}})", unexpected},
      {R"({"rate_limit":{"primary_window":{"limit_window_seconds":18000,"used_percent":100.5}}})", unexpected},
      {R"({"rate_limit":{}})", unexpected},
  };
  for (const auto& a : answers) {
    codex_body = a.body;
    EXPECT_EQ(pi("openai-codex"), a.expected) << a.body;
  }
  auto sent = requests().back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  EXPECT_EQ(sent.header("ChatGPT-Account-Id"), "acct-1");
  EXPECT_EQ(sent.header("User-Agent"), "orvex");
  EXPECT_EQ(pi("anthropic"),
            R"({"status":"ok","windows":{"session":null,"weekly":{"usedPercent":20.0,"windowMinutes":10080,"resetsAt":1767225600000}}})");
  EXPECT_EQ(requests().back().header("anthropic-beta"), "oauth-2025-04-20");

  // Pi refreshes its sign-in while the request runs.
  codex_body = answers[0].body;
  during_request = [&] {
    test::write_file(agent() / "auth.json",
                     R"({"openai-codex":{"type":"oauth","access":"new","expires":)" + later + R"(,"accountId":"acct-1"}})");
  };
  EXPECT_EQ(pi("openai-codex"),
            R"({"status":"error","message":"Pi credentials changed. Refresh usage to read the current account."})");
}

class CommandCodeUsage : public test::UsageFixture {};

TEST_F(CommandCodeUsage, RequiredAndBestEffortRequests) {
  bool with_org = false;
  int credits_status = 200, subscriptions_status = 200;
  https.server().Get("/alpha/whoami", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(with_org ? R"({"org":{"id":"o1"}})" : R"({"user":"u"})", "application/json");
  });
  https.server().Get("/alpha/billing/credits", [&](const httplib::Request&, httplib::Response& res) {
    res.status = credits_status;
    res.set_content(R"({"credits":{"monthlyCredits":5}})", "application/json");
  });
  https.server().Get("/alpha/billing/subscriptions", [&](const httplib::Request&, httplib::Response& res) {
    res.status = subscriptions_status;
    res.set_content(R"({"data":{"currentPeriodStart":"2026-01-01T00:00:00Z","status":"active"}})", "application/json");
  });
  https.server().Get("/alpha/usage/summary", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"totalCost":1})", "application/json");
  });
  start();
  env.unset("COMMANDCODE_API_KEY");
  EXPECT_EQ(call("fetch_command_code_usage"),
            R"({"status":"unavailable","httpStatus":null,"credits":null,"subscription":null,"summary":null,"error":"Command Code not signed in"})");
  env.set("COMMANDCODE_API_KEY", "   ");
  test::write_file(home / ".commandcode" / "auth.json", R"({"apiKey":" cc-key "})");

  EXPECT_EQ(call("fetch_command_code_usage"),
            R"({"status":"ok","httpStatus":200,"credits":{"credits":{"monthlyCredits":5}},"subscription":{"data":{"currentPeriodStart":"2026-01-01T00:00:00Z","status":"active"}},"summary":{"totalCost":1},"error":null})");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].query, "limits=1");
  EXPECT_EQ(sent[1].query, "");
  EXPECT_EQ(sent[3].query, "since=2026-01-01T00:00:00Z");
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer cc-key");
  EXPECT_EQ(sent[1].header("Accept"), "application/json");

  with_org = true;
  subscriptions_status = 500;
  EXPECT_EQ(call("fetch_command_code_usage"),
            R"({"status":"ok","httpStatus":200,"credits":{"credits":{"monthlyCredits":5}},"subscription":null,"summary":{"totalCost":1},"error":null})");
  sent = requests();
  EXPECT_EQ(sent[5].query, "orgId=o1");
  EXPECT_EQ(sent[7].query, "orgId=o1");
  credits_status = 403;
  EXPECT_EQ(call("fetch_command_code_usage"),
            R"({"status":"error","httpStatus":403,"credits":null,"subscription":null,"summary":null,"error":"Command Code sign-in expired. Run `cmdc login` again."})");
}

TEST_F(CommandCodeUsage, NewestModelCatalogue) {
  fs::path folder = home / ".commandcode" / "cache" / "model-catalog" / "v1";
  EXPECT_EQ(call("command_code_model_catalog"), "null");
  auto write_at = [&](const std::string& name, const std::string& text, int seconds) {
    test::write_file(folder / name, text);
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  };
  write_at("catalog-old.json", R"({"v":"old"})", -100);
  write_at("catalog-new.json", R"({"v":"new"})", 0);
  write_at("other.json", "{}", 100);
  fs::create_directories(folder / "catalog-dir.json");
  fs::last_write_time(folder / "catalog-dir.json", fs::file_time_type::clock::now() + std::chrono::seconds(200));
  write_at("catalog-huge.json", std::string(8'388'609, ' '), 300);
  EXPECT_EQ(call("command_code_model_catalog"), R"("{\"v\":\"new\"}")");

  // Two newest files of one last-write time: the one the folder lists first.
  // The listing is read here as the command reads it; it is stable while the
  // folder does not change.
  auto tie = fs::file_time_type::clock::now() + std::chrono::seconds(400);
  for (const char* name : {"catalog-a.json", "catalog-b.json", "catalog-c.json"}) {
    test::write_file(folder / name, std::string(R"({"v":")") + name + "\"}");
    fs::last_write_time(folder / name, tie);
  }
  std::string first;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (first.empty() && name.rfind("catalog-", 0) == 0 && name.size() == 14) first = name;
  }
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(call("command_code_model_catalog"), R"("{\"v\":\")" + first + R"(\"}")");
}

}  // namespace
}  // namespace orvex
