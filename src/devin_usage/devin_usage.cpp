#include "devin_usage/devin_usage.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include <toml++/toml.h>

#include "app_services/context.h"
#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/home.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/environment.h"
#include "rate_limits/usage_http.h"

namespace orvex::devin_usage {
namespace {

namespace fs = std::filesystem;
using records::DevinUsageResult;

using json::member_of;

std::optional<std::string> nonblank(const json::Value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trim_whitespace(v->as_string());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool is_true(const json::Value* v) { return v && v->is_bool() && v->as_bool(); }

std::optional<double> number_of(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return v->as_double();
  if (!v->is_string()) return std::nullopt;
  std::string_view t = trim_whitespace(v->as_string());
  double out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

std::optional<std::int64_t> signed_text(std::string_view t) {
  t = trim_whitespace(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

std::int64_t clamp_to_i64(double d) {
  d = std::trunc(d);
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

bool valid_cli_version(std::string_view v) {
  if (v.empty() || v.size() > 40) return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-') return false;
  return true;
}

DevinUsageResult result(std::string status, std::optional<std::uint16_t> http, std::optional<records::DevinUsage> usage,
                        std::optional<std::string> error) {
  return {std::move(status), http, std::move(usage), std::move(error)};
}

}  // namespace

std::optional<DevinCredentials> read_devin_credentials(const std::string& text, const std::string& default_server) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  DevinCredentials out;
  for (const char* key : {"windsurf_api_key", "devin_api_key", "api_key"}) {
    if (auto value = table[key].value<std::string>()) {
      std::string_view t = trim_whitespace(*value);
      if (!t.empty()) {
        out.api_key = std::string(t);
        break;
      }
    }
  }
  if (out.api_key.empty()) return std::nullopt;
  out.server = default_server;
  if (auto url = table["api_server_url"].value<std::string>()) {
    std::string_view t = trim_whitespace(*url);
    if (t.size() > 7 && t.substr(0, 8) == "https://") out.server = std::string(t);
  }
  while (!out.server.empty() && out.server.back() == '/') out.server.pop_back();
  return out;
}

std::optional<DevinCredentials> find_devin_credentials(const std::vector<std::string>& paths,
                                                       const std::string& default_server) {
  for (const auto& path : paths) {
    auto text = read_utf8_file(path);
    if (!text) continue;
    if (auto found = read_devin_credentials(*text, default_server)) return found;
  }
  return std::nullopt;
}

std::optional<DevinQuotaWindow> devin_quota_window(const json::Value& plan_status, const json::Value& plan_info,
                                                   const std::string& kind) {
  std::string hide = "hide" + kind + "Quota";
  if (is_true(member_of(&plan_info, hide)) || is_true(member_of(&plan_status, hide))) return std::nullopt;
  std::string k = ascii_lower(kind);
  auto reset = number_of(member_of(&plan_status, k + "QuotaResetAtUnix"));
  if (!reset) return std::nullopt;
  double remaining = number_of(member_of(&plan_status, k + "QuotaRemainingPercent")).value_or(0);
  if (!(remaining >= 0)) remaining = 0;
  if (remaining > 100) remaining = 100;
  return DevinQuotaWindow{remaining, clamp_to_i64(*reset)};
}

records::DevinUsage devin_usage_from_answer(const json::Value& root) {
  static const json::Value null_value;
  const json::Value* user = member_of(&root, "userStatus");
  const json::Value* plan = member_of(user, "planStatus");
  const json::Value* info = member_of(plan, "planInfo");
  const json::Value& p = plan ? *plan : null_value;
  const json::Value& i = info ? *info : null_value;
  records::DevinUsage usage;
  usage.name = nonblank(member_of(user, "name"));
  usage.email = nonblank(member_of(user, "email"));
  usage.plan = nonblank(member_of(info, "planName"));
  if (auto daily = devin_quota_window(p, i, "Daily")) {
    usage.daily_remaining_percent = daily->remaining_percent;
    usage.daily_resets_at = daily->resets_at;
  }
  if (auto weekly = devin_quota_window(p, i, "Weekly")) {
    usage.weekly_remaining_percent = weekly->remaining_percent;
    usage.weekly_resets_at = weekly->resets_at;
  }
  const json::Value* balance = member_of(plan, "overageBalanceMicros");
  if (balance && balance->kind() == json::Kind::Int) {
    usage.extra_usage_balance_micros = balance->as_int();
  } else if (balance && balance->kind() == json::Kind::UInt) {
    if (balance->as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      usage.extra_usage_balance_micros = static_cast<std::int64_t>(balance->as_uint());
  } else if (balance && balance->is_string()) {
    usage.extra_usage_balance_micros = signed_text(balance->as_string());
  } else if (!balance || !balance->is_number()) {
    auto strategy = member_of(info, "billingStrategy");
    if (strategy && strategy->is_string() && trim_whitespace(strategy->as_string()) == "BILLING_STRATEGY_QUOTA")
      usage.extra_usage_balance_micros = 0;
  }
  return usage;
}

DevinUsageResult devin_usage_fetch(const std::string& program_version, const std::string& cli_version) {
  std::string version(trim_whitespace(cli_version));
  if (!valid_cli_version(version)) return result("error", std::nullopt, std::nullopt, "Devin CLI version unknown");
  std::vector<std::string> candidates;
  if (auto appdata = platform::env_var("APPDATA"); appdata && !appdata->empty())
    candidates.push_back((fs::path(*appdata) / "devin" / "credentials.toml").string());
  if (auto home = resolve_home_dir()) {
    std::string path = (fs::path(*home) / ".config" / "devin" / "credentials.toml").string();
    if (candidates.empty() || fs::path(candidates.front()).lexically_normal() != fs::path(path).lexically_normal())
      candidates.push_back(path);
  }
  rate_limits::UsageEndpoints endpoints = rate_limits::usage_endpoints();
  auto credentials = find_devin_credentials(candidates, endpoints.devin);
  if (!credentials) return result("unavailable", std::nullopt, std::nullopt, "Devin not signed in");

  const std::pair<const char*, std::string> metadata[] = {{"apiKey", credentials->api_key},
                                                          {"ideName", "orvex"},
                                                          {"ideVersion", program_version},
                                                          {"extensionName", "devin-cli"},
                                                          {"extensionVersion", version}};
  std::string body = "{\"metadata\":{";
  for (const auto& [key, value] : metadata) {
    if (body.back() != '{') body += ',';
    json::append_quoted(body, key);
    body += ':';
    json::append_quoted(body, value);
  }
  body += "}}";

  rate_limits::UsageRequest request;
  request.method = "POST";
  request.url = credentials->server + "/exa.seat_management_pb.SeatManagementService/GetUserStatus";
  request.headers = {{"Content-Type", "application/json"}, {"Connect-Protocol-Version", "1"}};
  request.body = std::move(body);
  request.body_is_credential = true;
  auto answer = rate_limits::usage_request(request, endpoints.ca_bundle);
  if (!answer.ok()) return result("error", std::nullopt, std::nullopt, "Devin usage request failed: " + answer.error());
  std::uint16_t status = answer->status;
  if (status == 401 || status == 403) return result("error", status, std::nullopt, "Devin sign-in expired");
  if (status >= 400)
    return result("error", status, std::nullopt, "Devin usage request failed (" + std::to_string(status) + ")");
  auto root = json::parse(rate_limits::usage_body_text(*answer));
  if (!root.ok() || !member_of(&root.value(), "userStatus"))
    return result("error", status, std::nullopt, "Devin usage response was unexpected");
  return result("ok", status, devin_usage_from_answer(root.value()), std::nullopt);
}

using namespace commands;

ORVEX_COMMAND(fetch_devin_usage, blocking, params(arg<std::string>("cliVersion")), [](std::string cli_version) {
  return devin_usage_fetch(std::string(app::kVersion), cli_version);
});

}  // namespace orvex::devin_usage
