#include "rate_limits/claude_usage.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "account_identity/account_identity.h"
#include "commands/command.h"
#include "common/clock.h"
#include "common/home.h"
#include "common/utf8.h"
#include "harness/provider_accounts.h"
#include "rate_limits/usage_http.h"

namespace orvex::rate_limits {
namespace {

records::UsageHttpResult not_signed_in() { return {"unavailable", std::nullopt, std::nullopt, "Claude not signed in"}; }

std::optional<std::int64_t> expiry_of(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) {
    std::string_view text = trim_whitespace(v->as_string());
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
  }
  if (v->kind() == json::Kind::Int) return v->as_int();
  if (v->kind() == json::Kind::UInt) {
    auto u = v->as_uint();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v->kind() == json::Kind::Float) {
    double d = std::trunc(v->as_float());
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

records::UsageHttpResult claude_usage_error_result(std::uint16_t status) {
  std::string message = status == 401   ? "Claude sign-in expired"
                        : status == 403 ? "Claude usage is unavailable for this account"
                                        : "Claude usage request failed (" + std::to_string(status) + ")";
  return {"error", status, std::nullopt, std::move(message)};
}

records::UsageHttpResult claude_usage_fetch(const std::optional<std::filesystem::path>& account_folder) {
  std::filesystem::path file;
  if (account_folder) {
    file = *account_folder / ".credentials.json";
  } else if (auto home = resolve_home_dir()) {
    file = std::filesystem::path(*home) / ".claude" / ".credentials.json";
  } else {
    return not_signed_in();
  }
  auto root = account_identity::read_json_file_value(file);
  if (!root || !root->is_object()) return not_signed_in();
  const json::Value* oauth = root->find("claudeAiOauth");
  const json::Value* token = oauth && oauth->is_object() && oauth->find("accessToken") ? oauth->find("accessToken")
                                                                                        : root->find("accessToken");
  if (!token || !token->is_string() || trim_whitespace(token->as_string()).empty()) return not_signed_in();
  std::string access(trim_whitespace(token->as_string()));
  const json::Value* expires = oauth && oauth->is_object() && oauth->find("expiresAt") ? oauth->find("expiresAt")
                                                                                        : root->find("expiresAt");
  auto expiry = expiry_of(expires);
  if (expiry && static_cast<std::int64_t>(unix_now_ms()) >= *expiry) return claude_usage_error_result(401);

  UsageEndpoints endpoints = usage_endpoints();
  UsageRequest request;
  request.url = endpoints.claude + "/api/oauth/usage";
  request.headers = {{"Authorization", "Bearer " + access},
                     {"anthropic-beta", "oauth-2025-04-20"},
                     {"User-Agent", "claude-code/2.1.0"}};
  auto answer = usage_request(request, endpoints.ca_bundle);
  if (!answer.ok()) return {"error", std::nullopt, std::nullopt, "Claude usage request failed: " + answer.error()};
  if (answer->status >= 200 && answer->status <= 299)
    return {"ok", answer->status, usage_body_text(*answer), std::nullopt};
  return claude_usage_error_result(answer->status);
}

using namespace commands;

ORVEX_COMMAND(fetch_claude_usage, blocking, params(arg<std::optional<std::string>>("accountId")),
              [](std::optional<std::string> account_id) -> Result<records::UsageHttpResult> {
                auto folder = TRY(harness::ensure_provider_account_profile("claude", account_id));
                return claude_usage_fetch(folder);
              });

}  // namespace orvex::rate_limits
