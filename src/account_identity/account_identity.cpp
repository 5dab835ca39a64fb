#include "account_identity/account_identity.h"

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/home.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "platform/environment.h"

namespace orvex::account_identity {
namespace {

constexpr std::string_view kProfileClaim = "https://api.openai.com/profile";
constexpr std::string_view kAuthClaim = "https://api.openai.com/auth";

// A string member whose trimmed text is not empty.
std::optional<std::string> text_field(const json::Value* object, std::string_view key) {
  if (!object || !object->is_object()) return std::nullopt;
  const json::Value* member = object->find(key);
  if (!member || !member->is_string()) return std::nullopt;
  std::string_view trimmed = trim_whitespace(member->as_string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<json::Value> token_claims(const std::string& token) {
  std::size_t first = token.find('.');
  if (first == std::string::npos) return std::nullopt;
  std::size_t second = token.find('.', first + 1);
  std::string_view part = std::string_view(token).substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                                  : second - first - 1);
  while (!part.empty() && part.back() == '=') part.remove_suffix(1);
  auto bytes = base64url_decode(part);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  auto claims = json::parse(*bytes);
  if (!claims.ok()) return std::nullopt;
  return std::move(claims).value();
}

}  // namespace

std::optional<json::Value> read_json_file_value(const std::filesystem::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

std::optional<records::AccountIdentity> read_codex_account_identity(const std::optional<std::filesystem::path>& folder) {
  std::filesystem::path dir;
  if (folder) {
    dir = *folder;
  } else if (auto codex_home = platform::env_var("CODEX_HOME"); codex_home && !codex_home->empty()) {
    dir = *codex_home;
  } else if (auto home = resolve_home_dir()) {
    dir = std::filesystem::path(*home) / ".codex";
  } else {
    return std::nullopt;
  }
  auto auth = read_json_file_value(dir / "auth.json");
  if (!auth || !auth->is_object()) return std::nullopt;
  const json::Value* tokens = auth->find("tokens");
  const json::Value* id_token = tokens && tokens->is_object() ? tokens->find("id_token") : nullptr;
  if (!id_token || !id_token->is_string()) return std::nullopt;
  auto claims = token_claims(id_token->as_string());
  if (!claims) return std::nullopt;

  records::AccountIdentity identity;
  identity.email = text_field(&*claims, "email");
  if (!identity.email && claims->is_object()) identity.email = text_field(claims->find(kProfileClaim), "email");
  identity.name = text_field(&*claims, "name");
  const json::Value* auth_claim = claims->is_object() ? claims->find(kAuthClaim) : nullptr;
  if (auth_claim) {
    if (auto plan = text_field(auth_claim, "chatgpt_plan_type")) identity.plan = unicode_capitalize(*plan);
    const json::Value* orgs = auth_claim->is_object() ? auth_claim->find("organizations") : nullptr;
    if (orgs && orgs->is_array()) {
      for (const json::Value& org : orgs->as_array()) {
        const json::Value* is_default = org.is_object() ? org.find("is_default") : nullptr;
        if (is_default && is_default->is_bool() && is_default->as_bool()) {
          identity.organization = text_field(&org, "title");
          break;
        }
      }
    }
  }
  return identity;
}

std::optional<records::AccountIdentity> read_claude_account_identity(const std::optional<std::filesystem::path>& folder) {
  std::filesystem::path file;
  if (folder) {
    file = *folder / ".claude.json";
  } else if (auto home = resolve_home_dir()) {
    file = std::filesystem::path(*home) / ".claude.json";
  } else {
    return std::nullopt;
  }
  auto config = read_json_file_value(file);
  if (!config || !config->is_object()) return std::nullopt;
  const json::Value* account = config->find("oauthAccount");
  if (!account) return std::nullopt;

  records::AccountIdentity identity;
  if (auto type = text_field(account, "organizationType")) {
    std::string_view plan = *type;
    if (plan.size() >= 7 && plan.substr(0, 7) == "claude_") plan.remove_prefix(7);
    identity.plan = unicode_capitalize(plan);
  }
  identity.email = text_field(account, "emailAddress");
  identity.name = text_field(account, "displayName");
  if (!identity.name) identity.name = text_field(account, "fullName");
  identity.organization = text_field(account, "organizationName");
  return identity;
}

}  // namespace orvex::account_identity
