#include "rate_limits/opencode_go_usage.h"

#include <filesystem>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/home.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/jsonc.h"
#include "json/reader.h"
#include "platform/environment.h"
#include "rate_limits/usage_http.h"

namespace orvex::rate_limits {
namespace {

namespace fs = std::filesystem;

records::UsageHttpResult not_connected() {
  return {"unavailable", std::nullopt, std::nullopt, "OpenCode Go not connected"};
}

// The trimmed text of a string member that is not blank.
std::optional<std::string> nonblank(const json::Value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trim_whitespace(v->as_string());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

using json::member_of;

std::optional<std::string> key_from_file(const fs::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::nullopt;
  auto config = parse_opencode_config_text(*text);
  if (!config.ok()) return std::nullopt;
  return opencode_config_api_key(config.value());
}

std::optional<std::string> key_from_auth(const json::Value& auth) {
  return nonblank(member_of(member_of(&auth, "opencode-go"), "key"));
}

}  // namespace

std::optional<std::string> env_value_trimmed(const std::string& name) {
  auto value = platform::env_var(name.c_str());
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  std::string_view t = trim_unicode_space(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

Result<json::Value> parse_opencode_config_text(std::string_view text) {
  if (auto strict = json::parse(trim_whitespace(text)); strict.ok()) return strict;
  return json::parse(json::strip_json_comments(text));
}

std::optional<std::string> opencode_config_api_key(const json::Value& config) {
  const json::Value* providers = member_of(&config, "provider");
  if (!providers || !providers->is_object()) return std::nullopt;
  for (const char* entry : {"opencode-go", "opencode"}) {
    auto key = nonblank(member_of(member_of(member_of(providers, entry), "options"), "apiKey"));
    if (!key) continue;
    if (key->size() > 5 && key->rfind("{env:", 0) == 0 && key->back() == '}') {
      if (auto value = env_value_trimmed(key->substr(5, key->size() - 6))) return value;
      continue;
    }
    return key;
  }
  return std::nullopt;
}

records::UsageHttpResult opencode_go_error_result(std::uint16_t status) {
  if (status == 401) return {"error", status, std::nullopt, "OpenCode Go sign-in expired"};
  if (status == 403) return {"unavailable", status, std::nullopt, "No OpenCode Go subscription"};
  return {"error", status, std::nullopt, "OpenCode Go usage request failed (" + std::to_string(status) + ")"};
}

records::UsageHttpResult opencode_go_usage_fetch() {
  std::optional<std::string> home = resolve_home_dir();
  std::optional<std::string> key;
  if (auto content = env_value_trimmed("OPENCODE_AUTH_CONTENT")) {
    if (auto auth = json::parse(*content); auth.ok() && auth->is_object()) {
      key = key_from_auth(auth.value());
      if (!key) return not_connected();
    }
  }
  if (!key) {
    if (auto content = env_value_trimmed("OPENCODE_CONFIG_CONTENT"))
      if (auto config = parse_opencode_config_text(*content); config.ok()) key = opencode_config_api_key(config.value());
  }
  if (!key) {
    std::vector<fs::path> files;
    if (auto path = env_value_trimmed("OPENCODE_CONFIG")) files.emplace_back(*path);
    std::vector<fs::path> folders;
    if (auto xdg = env_value_trimmed("XDG_CONFIG_HOME")) folders.push_back(fs::path(*xdg) / "opencode");
    if (home) folders.push_back(fs::path(*home) / ".config" / "opencode");
    for (const auto& folder : folders) {
      files.push_back(folder / "opencode.jsonc");
      files.push_back(folder / "opencode.json");
    }
    for (const auto& file : files)
      if ((key = key_from_file(file))) break;
  }
  if (!key) {
    fs::path data;
    if (auto dir = env_value_trimmed("OPENCODE_DATA_DIR")) {
      data = *dir;
    } else {
      std::string app = env_value_trimmed("OPENCODE_APPNAME").value_or("opencode");
      if (auto xdg = env_value_trimmed("XDG_DATA_HOME")) data = fs::path(*xdg) / app;
      else if (home) data = fs::path(*home) / ".local" / "share" / app;
      else return not_connected();
    }
    // A data folder without a readable file: the copy under Library/Application Support.
    auto text = read_utf8_file(data / "auth.json");
    if (!text && home) text = read_utf8_file(fs::path(*home) / "Library" / "Application Support" / "opencode" / "auth.json");
    if (!text) return not_connected();
    auto auth = json::parse(trim_whitespace(*text));
    if (!auth.ok()) return not_connected();
    key = key_from_auth(auth.value());
    if (!key) return not_connected();
  }

  UsageEndpoints endpoints = usage_endpoints();
  UsageRequest request;
  request.url = endpoints.opencode_go + "/zen/go/v1/usage";
  request.headers = {{"Authorization", "Bearer " + *key}};
  auto answer = usage_request(request, endpoints.ca_bundle);
  if (!answer.ok())
    return {"error", std::nullopt, std::nullopt, "OpenCode Go usage request failed: " + answer.error()};
  if (answer->status >= 200 && answer->status <= 299)
    return {"ok", answer->status, usage_body_text(*answer), std::nullopt};
  return opencode_go_error_result(answer->status);
}

using namespace commands;

ORVEX_COMMAND(fetch_opencode_go_usage, blocking, params(), [] { return opencode_go_usage_fetch(); });

}  // namespace orvex::rate_limits
