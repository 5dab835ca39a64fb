#include "pi_usage/pi_usage.h"

#include <ctime>
#include <fstream>
#include <variant>

#include "commands/command.h"
#include "common/clock.h"
#include "common/home.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "platform/environment.h"
#include "rate_limits/usage_http.h"

namespace orvex::pi_usage {
namespace {

namespace fs = std::filesystem;
using records::PiUsageProvider;
using records::PiUsageResult;
using records::PiUsageWindows;
using records::UsageWindow;

constexpr std::size_t kPiLimit = 1'048'576;
constexpr const char* kUnexpected = "Pi usage response was unexpected. Try refreshing.";

struct PiCredentials {
  std::string access;
  std::optional<std::string> account_id;
  std::uint64_t expires = 0;
  bool operator==(const PiCredentials&) const = default;
};

using json::member_of;

// Absent (nullopt value), the parsed file, or the answer to give.
using ConfigRead = std::variant<std::optional<json::Value>, PiUsageResult>;

ConfigRead read_pi_config_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return std::optional<json::Value>{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return PiUsageResult::error("Could not read Pi configuration. Check its file permissions.");
  std::string bytes(kPiLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return PiUsageResult::error("Pi configuration is too large or unreadable.");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kPiLimit || !is_valid_utf8(bytes))
    return PiUsageResult::error("Pi configuration is too large or unreadable.");
  auto value = json::parse(bytes);
  if (!value.ok()) return PiUsageResult::error("Pi configuration contains invalid JSON.");
  return std::optional<json::Value>(std::move(value).value());
}

bool is_custom(const json::Value& entry) {
  if (!entry.is_object()) return false;
  for (const char* key : {"apiKey", "baseUrl", "headers", "authHeader"})
    if (entry.find(key)) return true;
  if (const json::Value* models = entry.find("models"); models && models->is_array())
    for (const auto& model : models->as_array())
      if (is_custom(model)) return true;
  if (const json::Value* overrides = entry.find("modelOverrides"); overrides && overrides->is_object())
    for (const auto& [name, value] : overrides->as_object().members())
      if (is_custom(value)) return true;
  return false;
}

std::string provider_key(PiUsageProvider provider) {
  return provider == PiUsageProvider::anthropic ? "anthropic" : "openai-codex";
}

std::variant<PiCredentials, PiUsageResult> read_pi_credentials(const fs::path& dir, PiUsageProvider provider) {
  std::string key = provider_key(provider);
  ConfigRead models = read_pi_config_file(dir / "models.json");
  if (auto* failed = std::get_if<PiUsageResult>(&models)) return *failed;
  if (auto& value = std::get<0>(models); value) {
    const json::Value* entry = member_of(member_of(&*value, "providers"), key);
    if (entry && is_custom(*entry))
      return PiUsageResult::unavailable("Usage is unavailable for custom Pi authentication or endpoints.");
  }
  ConfigRead auth = read_pi_config_file(dir / "auth.json");
  if (auto* failed = std::get_if<PiUsageResult>(&auth)) return *failed;
  const auto& root = std::get<0>(auth);
  const json::Value* entry = root ? member_of(&*root, key) : nullptr;
  const json::Value* type = member_of(entry, "type");
  bool is_type = type && type->is_string();
  if (is_type && type->as_string() == "api_key")
    return PiUsageResult::unavailable("Subscription usage is unavailable for Pi API keys.");
  if (!is_type || type->as_string() != "oauth")
    return PiUsageResult::unavailable("Sign in to this provider through Pi, then refresh usage.");
  const json::Value* access = member_of(entry, "access");
  const json::Value* expires = member_of(entry, "expires");
  auto token = valid_header_token(access && access->is_string() ? std::optional(access->as_string()) : std::nullopt);
  if (!token || !expires || expires->kind() != json::Kind::UInt)
    return PiUsageResult::error("Pi credentials are invalid. Sign in through Pi again.");
  PiCredentials credentials{*token, std::nullopt, expires->as_uint()};
  if (unix_now_ms() >= credentials.expires)
    return PiUsageResult::unavailable("Pi sign-in expired. Resume or sign in through Pi, then refresh usage.");
  const json::Value* account = member_of(entry, "accountId");
  credentials.account_id =
      valid_header_token(account && account->is_string() ? std::optional(account->as_string()) : std::nullopt);
  if (provider == PiUsageProvider::openai_codex && !credentials.account_id)
    return PiUsageResult::unavailable("Pi's Codex account could not be identified. Sign in through Pi again.");
  return credentials;
}

std::optional<double> percent_of(const json::Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->as_double();
  if (!(d >= 0 && d <= 100)) return std::nullopt;
  return d;
}

// Windows of ChatGPT's answer; nothing when its shape is off.
std::optional<PiUsageWindows> codex_windows(const json::Value& root) {
  const json::Value* limits = member_of(&root, "rate_limit");
  if (!limits || !limits->is_object()) return std::nullopt;
  PiUsageWindows out;
  for (const char* name : {"primary_window", "secondary_window"}) {
    const json::Value* w = limits->find(name);
    if (!w || w->is_null()) continue;
    const json::Value* seconds = member_of(w, "limit_window_seconds");
    if (!seconds || seconds->kind() != json::Kind::UInt || seconds->as_uint() == 0 || seconds->as_uint() % 60 != 0)
      return std::nullopt;
    auto used = percent_of(member_of(w, "used_percent"));
    if (!used) return std::nullopt;
    UsageWindow window{*used, seconds->as_uint() / 60, std::nullopt};
    if (const json::Value* reset = member_of(w, "reset_at"); reset && !reset->is_null()) {
      if (reset->kind() != json::Kind::UInt || reset->as_uint() > UINT64_MAX / 1000) return std::nullopt;
      window.resets_at = reset->as_uint() * 1000;
    }
    auto& slot = seconds->as_uint() < 604'800 ? out.session : out.weekly;
    if (slot) return std::nullopt;
    slot = window;
  }
  if (!out.session && !out.weekly) return std::nullopt;
  return out;
}

std::optional<PiUsageWindows> anthropic_windows(const json::Value& root) {
  PiUsageWindows out;
  const std::pair<const char*, std::uint64_t> slots[] = {{"five_hour", 300}, {"seven_day", 10'080}};
  for (const auto& [name, minutes] : slots) {
    const json::Value* w = member_of(&root, name);
    if (!w || w->is_null()) continue;
    auto used = percent_of(member_of(w, "utilization"));
    if (!used) return std::nullopt;
    UsageWindow window{*used, minutes, std::nullopt};
    if (const json::Value* reset = member_of(w, "resets_at"); reset && !reset->is_null()) {
      if (!reset->is_string()) return std::nullopt;
      window.resets_at = rfc3339_to_unix_ms(reset->as_string());
      if (!window.resets_at) return std::nullopt;
    }
    (minutes == 300 ? out.session : out.weekly) = window;
  }
  if (!out.session && !out.weekly) return std::nullopt;
  return out;
}

PiUsageResult request_usage(PiUsageProvider provider, const PiCredentials& credentials) {
  rate_limits::UsageEndpoints endpoints = rate_limits::usage_endpoints();
  rate_limits::UsageRequest request;
  request.max_redirects = 0;
  request.body_limit = kPiLimit;
  request.headers = {{"Authorization", "Bearer " + credentials.access}, {"User-Agent", "orvex"}};
  if (provider == PiUsageProvider::openai_codex) {
    request.url = endpoints.chatgpt + "/backend-api/wham/usage";
    request.headers.emplace_back("ChatGPT-Account-Id", *credentials.account_id);
  } else {
    request.url = endpoints.claude + "/api/oauth/usage";
    request.headers.emplace_back("anthropic-beta", "oauth-2025-04-20");
  }
  auto answer = rate_limits::usage_request(request, endpoints.ca_bundle);
  if (!answer.ok()) return PiUsageResult::error("Could not fetch Pi usage. Try refreshing.");
  if (answer->status == 401) return PiUsageResult::unavailable("Pi sign-in expired. Sign in through Pi, then refresh usage.");
  if (answer->status == 403) return PiUsageResult::unavailable("Usage is unavailable for this Pi account.");
  if (answer->status != 200) return PiUsageResult::error("Could not fetch Pi usage. Try refreshing.");
  if (answer->too_large || !is_valid_utf8(answer->body))
    return PiUsageResult::error("Pi usage response was too large or unreadable.");
  auto root = json::parse(answer->body);
  if (!root.ok()) return PiUsageResult::error(kUnexpected);
  auto windows = provider == PiUsageProvider::openai_codex ? codex_windows(root.value()) : anthropic_windows(root.value());
  if (!windows) return PiUsageResult::error(kUnexpected);
  return PiUsageResult::ok(*windows);
}

int digits(std::string_view t, std::size_t at, std::size_t n) {
  if (at + n > t.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<std::string> valid_header_token(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  for (unsigned char c : *text)
    if (c < 33 || c > 126) return std::nullopt;
  return text;
}

std::optional<fs::path> resolve_pi_agent_dir() {
  auto value = platform::env_var("PI_CODING_AGENT_DIR");
  auto home = resolve_home_dir();
  if (value && !value->empty()) {
    fs::path path(*value);
    auto first = path.begin();
    if (first != path.end() && *first == "~") {
      if (!home) return std::nullopt;
      fs::path out(*home);
      for (auto it = std::next(first); it != path.end(); ++it) out /= *it;
      return out;
    }
    if (path.is_absolute()) return path;
    return std::nullopt;
  }
  if (!home) return std::nullopt;
  return fs::path(*home) / ".pi" / "agent";
}

std::optional<std::uint64_t> rfc3339_to_unix_ms(std::string_view t) {
  int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') ||
      t[13] != ':' || t[16] != ':')
    return std::nullopt;
  std::size_t i = 19;
  std::uint64_t millis = 0;
  if (i < t.size() && t[i] == '.') {
    std::size_t start = ++i;
    std::uint64_t scale = 100;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      millis += static_cast<std::uint64_t>(t[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  long offset = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    int oh = digits(t, i + 1, 2), om = digits(t, i + 4, 2);
    if (oh < 0 || om < 0 || i + 3 >= t.size() || t[i + 3] != ':') return std::nullopt;
    offset = (oh * 60 + om) * 60 * (t[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  long long seconds = static_cast<long long>(timegm(&tm)) - offset;
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds) * 1000 + millis;
}

PiUsageResult fetch_pi_usage(PiUsageProvider provider) {
  auto dir = resolve_pi_agent_dir();
  if (!dir)
    return PiUsageResult::unavailable(
        "Pi usage needs an absolute configuration directory. Check PI_CODING_AGENT_DIR.");
  auto first = read_pi_credentials(*dir, provider);
  if (auto* failed = std::get_if<PiUsageResult>(&first)) return *failed;
  PiUsageResult outcome = request_usage(provider, std::get<PiCredentials>(first));
  auto second = read_pi_credentials(*dir, provider);
  auto* again = std::get_if<PiCredentials>(&second);
  if (!again || !(*again == std::get<PiCredentials>(first)))
    return PiUsageResult::error("Pi credentials changed. Refresh usage to read the current account.");
  return outcome;
}

using namespace commands;

ORVEX_COMMAND(fetch_pi_usage, blocking, params(arg<records::PiUsageProvider>("provider")),
              [](records::PiUsageProvider provider) { return fetch_pi_usage(provider); });

}  // namespace orvex::pi_usage
