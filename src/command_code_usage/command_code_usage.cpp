#include "command_code_usage/command_code_usage.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "account_identity/account_identity.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "rate_limits/opencode_go_usage.h"
#include "rate_limits/usage_http.h"

namespace orvex::command_code_usage {
namespace {

namespace fs = std::filesystem;
using records::CommandCodeUsageResult;

constexpr std::uintmax_t kCatalogLimit = 8'388'608;

// A status of 400 or more, or a message.
using GetFailure = std::variant<std::uint16_t, std::string>;

std::string query_escape(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string out = escaped ? escaped : "";
  curl_free(escaped);
  return out;
}

std::variant<json::Value, GetFailure> command_code_get(
    const rate_limits::UsageEndpoints& endpoints, const std::string& key, const std::string& path,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& query) {
  std::string url = endpoints.command_code + path;
  char sep = '?';
  for (const auto& [name, value] : query) {
    if (!value) continue;
    url += sep + query_escape(name) + "=" + query_escape(*value);
    sep = '&';
  }
  rate_limits::UsageRequest request;
  request.url = url;
  request.headers = {{"Authorization", "Bearer " + key}, {"Accept", "application/json"}};
  auto answer = rate_limits::usage_request(request, endpoints.ca_bundle);
  if (!answer.ok()) return GetFailure(answer.error());
  if (answer->status >= 400) return GetFailure(answer->status);
  auto value = json::parse(rate_limits::usage_body_text(*answer));
  if (!value.ok()) return GetFailure(std::string("Command Code's answer wasn't JSON"));
  return std::move(value).value();
}

CommandCodeUsageResult command_code_error_result(const GetFailure& failure) {
  CommandCodeUsageResult out{"error", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  if (const auto* status = std::get_if<std::uint16_t>(&failure)) {
    out.http_status = *status;
    out.error = *status == 401 || *status == 403
                    ? "Command Code sign-in expired. Run `cmdc login` again."
                    : "Command Code usage request failed (" + std::to_string(*status) + ")";
  } else {
    out.error = "Couldn't reach Command Code: " + std::get<std::string>(failure);
  }
  return out;
}

std::optional<std::string> text_at(const json::Value& v, std::string_view a, std::string_view b) {
  const json::Value* outer = v.is_object() ? v.find(a) : nullptr;
  const json::Value* inner = outer && outer->is_object() ? outer->find(b) : nullptr;
  if (!inner || !inner->is_string()) return std::nullopt;
  return inner->as_string();
}

}  // namespace

std::optional<std::string> command_code_api_key() {
  if (auto key = rate_limits::env_value_trimmed("COMMANDCODE_API_KEY")) return key;
  auto home = resolve_home_dir();
  if (!home) return std::nullopt;
  auto auth = account_identity::read_json_file_value(fs::path(*home) / ".commandcode" / "auth.json");
  const json::Value* key = auth && auth->is_object() ? auth->find("apiKey") : nullptr;
  if (!key || !key->is_string() || trim_whitespace(key->as_string()).empty()) return std::nullopt;
  return std::string(trim_whitespace(key->as_string()));
}

CommandCodeUsageResult fetch_command_code_usage() {
  auto key = command_code_api_key();
  if (!key)
    return {"unavailable", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Command Code not signed in"};
  rate_limits::UsageEndpoints endpoints = rate_limits::usage_endpoints();
  auto whoami = command_code_get(endpoints, *key, "/alpha/whoami", {{"limits", "1"}});
  if (auto* failed = std::get_if<GetFailure>(&whoami)) return command_code_error_result(*failed);
  std::optional<std::string> org = text_at(std::get<json::Value>(whoami), "org", "id");

  auto credits = command_code_get(endpoints, *key, "/alpha/billing/credits", {{"orgId", org}});
  if (auto* failed = std::get_if<GetFailure>(&credits)) return command_code_error_result(*failed);
  CommandCodeUsageResult out{"ok", 200, std::get<json::Value>(std::move(credits)), std::nullopt, std::nullopt,
                             std::nullopt};
  std::optional<std::string> since;
  auto subscription = command_code_get(endpoints, *key, "/alpha/billing/subscriptions", {{"orgId", org}});
  if (auto* value = std::get_if<json::Value>(&subscription)) {
    since = text_at(*value, "data", "currentPeriodStart");
    out.subscription = std::move(*value);
  }
  auto summary = command_code_get(endpoints, *key, "/alpha/usage/summary", {{"orgId", org}, {"since", since}});
  if (auto* value = std::get_if<json::Value>(&summary)) out.summary = std::move(*value);
  return out;
}

Result<std::optional<std::string>> read_command_code_model_catalog() {
  auto home = resolve_home_dir();
  if (!home) return std::optional<std::string>{};
  fs::path folder = fs::path(*home) / ".commandcode" / "cache" / "model-catalog" / "v1";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::optional<std::string>{};
  std::optional<fs::path> newest;
  fs::file_time_type newest_time{};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name) || name.size() < 13 || name.rfind("catalog-", 0) != 0 ||
        name.compare(name.size() - 5, 5, ".json") != 0)
      continue;
    std::error_code e;
    auto status = entry.symlink_status(e);
    if (e || status.type() == fs::file_type::directory || status.type() == fs::file_type::symlink) continue;
    auto size = entry.file_size(e);
    if (e || size > kCatalogLimit) continue;
    auto time = entry.last_write_time(e);
    if (e) continue;
    if (!newest || time > newest_time) {
      newest = entry.path();
      newest_time = time;
    }
  }
  if (!newest) return std::optional<std::string>{};
  std::ifstream in(*newest, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || in.bad()) return make_error("Could not read Command Code's model catalog.");
  return std::optional<std::string>(utf8_lossy(text.str()));
}

using namespace commands;

ORVEX_COMMAND(fetch_command_code_usage, blocking, params(), [] { return fetch_command_code_usage(); });

ORVEX_COMMAND(command_code_model_catalog, async, params(), [] { return read_command_code_model_catalog(); });

}  // namespace orvex::command_code_usage
