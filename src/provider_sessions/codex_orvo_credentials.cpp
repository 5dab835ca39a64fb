#include "provider_sessions/codex_orvo_credentials.h"

#include <gnutls/crypto.h>

#include <toml++/toml.h>

#include "common/atomic_file.h"
#include "common/utf8.h"
#include "harness/agent_launch.h"
#include "json/reader.h"
#include "platform/secret_service.h"
#include "provider_sessions/codex_orvo_home.h"
#include "provider_sessions/codex_thread_files.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAuthService = "Codex Auth";
constexpr const char* kShareFailed = "Could not share Codex credentials with Orvo storage";

struct EntryRow {
  const char* service;
  const char* prefix;
  const char* suffix;
};
constexpr EntryRow kEntryRows[] = {
    {kAuthService, "cli", ""}, {"codex", "secrets", ""}, {"codex", "secrets", "|gateway-oauth"}};

bool keeps_login_in_keyring(const fs::path& normal) {
  if (auto text = read_utf8_file(normal / "config.toml")) {
    try {
      toml::table table = toml::parse(*text);
      auto store = table["cli_auth_credentials_store"].value<std::string>();
      if (store && (*store == "auto" || *store == "keyring")) return true;
    } catch (const toml::parse_error&) {
      // A file that does not parse asks for nothing.
    }
  }
  std::error_code ec;
  fs::directory_iterator secrets(normal / "secrets", ec);
  return !ec && secrets != fs::directory_iterator();
}

// A login's text member at `path`, e.g. {"tokens","account_id"}.
std::optional<std::string> login_text(const json::Value& login, std::initializer_list<const char*> path) {
  const json::Value* at = &login;
  for (const char* key : path) {
    at = at->is_object() ? at->find(key) : nullptr;
    if (!at) return std::nullopt;
  }
  return at->is_string() ? std::optional<std::string>(at->as_string()) : std::nullopt;
}

}  // namespace

Result<std::string> codex_credential_store_key(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return make_error(fs_error_text(ec));
  std::string text = utf8_lossy(canonical.native());
  unsigned char digest[32];
  if (gnutls_hash_fast(GNUTLS_DIG_SHA256, text.data(), text.size(), digest) != 0)
    return make_error("Could not compute the Codex credential key");
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 8; ++i) {
    key.push_back(hex[digest[i] >> 4]);
    key.push_back(hex[digest[i] & 15]);
  }
  return key;
}

Result<std::optional<std::string>> codex_credential_read(const std::string& service, const std::string& user) {
  auto value = platform::shared_secret_lookup(service, user);
  if (!value.ok()) return make_error("Could not access Codex credentials");
  if (*value && !is_valid_utf8(**value)) return make_error("Could not read Codex credentials from the system credential store");
  return value;
}

Status codex_credential_write(const std::string& service, const std::string& user, const std::string& secret) {
  if (!platform::shared_secret_store(service, user, secret).ok()) return make_error(kShareFailed);
  return ok_status();
}

bool codex_auth_account_id(const std::optional<std::string>& candidate, const std::optional<std::string>& current) {
  if (!candidate || !current) return false;
  auto a = json::parse(*candidate);
  auto b = json::parse(*current);
  if (!a.ok() || !b.ok()) return false;
  auto id_a = login_text(*a, {"tokens", "account_id"});
  auto id_b = login_text(*b, {"tokens", "account_id"});
  if (!id_a || !id_b || *id_a != *id_b) return false;
  auto refresh_a = login_text(*a, {"last_refresh"});
  auto refresh_b = login_text(*b, {"last_refresh"});
  return refresh_a && refresh_b && *refresh_a > *refresh_b;
}

Result<std::shared_ptr<CodexOrvoHome>> codex_orvo_home_sync_auth(const std::optional<std::string>& account_id) {
  CodexOrvoHomes homes = TRY(codex_orvo_homes(account_id));
  TRY_STATUS(prepare_codex_orvo_home(homes.normal, homes.orvo));
  auto result = std::make_shared<CodexOrvoHome>();
  result->home = homes.orvo;
  if (!keeps_login_in_keyring(homes.normal)) return result;
  std::string normal_key = TRY(codex_credential_store_key(homes.normal));
  std::string orvo_key = TRY(codex_credential_store_key(homes.orvo));
  for (const EntryRow& row : kEntryRows) {
    CodexCredentialLink link;
    link.service = row.service;
    link.normal_user = std::string(row.prefix) + "|" + normal_key + row.suffix;
    link.orvo_user = std::string(row.prefix) + "|" + orvo_key + row.suffix;
    std::optional<std::string> value = TRY(codex_credential_read(link.service, link.normal_user));
    if (link.service == kAuthService) {
      std::optional<std::string> orvo_value = TRY(codex_credential_read(link.service, link.orvo_user));
      if (codex_auth_account_id(orvo_value, value)) {
        TRY_STATUS(codex_credential_write(link.service, link.normal_user, *orvo_value));
        value = std::move(orvo_value);
      }
    }
    if (!value) {
      if (auto cleared = platform::shared_secret_clear(link.service, link.orvo_user); !cleared.ok())
        return make_error("Could not clear the previous Orvo Codex login");
    } else {
      TRY_STATUS(codex_credential_write(link.service, link.orvo_user, *value));
    }
    link.value = std::move(value);
    result->links.push_back(std::move(link));
  }
  return result;
}

void codex_orvo_sync_credentials(CodexOrvoHome& home) {
  std::lock_guard<std::mutex> guard(home.lock);
  for (CodexCredentialLink& link : home.links) {
    auto normal = codex_credential_read(link.service, link.normal_user);
    auto orvo = codex_credential_read(link.service, link.orvo_user);
    if (!normal.ok() || !orvo.ok()) continue;
    if (*normal == *orvo) {
      link.value = *normal;
      continue;
    }
    if (!*orvo) continue;
    bool unchanged_by_user = link.value == *normal;
    if (!unchanged_by_user && !codex_auth_account_id(*orvo, *normal)) continue;
    if (codex_credential_write(link.service, link.normal_user, **orvo).ok()) link.value = *orvo;
  }
}

void install_codex_orvo_home() {
  harness::launch_seams().codex_orvo_home = [](const std::string& account_id) -> Result<harness::PrivateCodexHome> {
    std::shared_ptr<CodexOrvoHome> run = TRY(codex_orvo_home_sync_auth(account_id));
    harness::PrivateCodexHome out;
    out.home = run->home.string();
    out.sync_credentials = [run] { codex_orvo_sync_credentials(*run); };
    return out;
  };
}

}  // namespace orvex::provider_sessions
