#include "provider_sessions/cloud_sessions.h"

#include <curl/curl.h>

#include <memory>

#include "commands/command.h"
#include "common/clock.h"
#include "common/utf8.h"
#include "json/codec.h"
#include "session_store/session_store.h"

#ifndef ORVEX_CLAUDE_WEB_HOST
#define ORVEX_CLAUDE_WEB_HOST "claude.ai"
#endif
#ifndef ORVEX_CODEX_WEB_HOST
#define ORVEX_CODEX_WEB_HOST "chatgpt.com"
#endif

namespace orvex::provider_sessions {

namespace {

constexpr const char* kWrongHost = "Cloud URL must use the provider's HTTPS host";

const char* provider_name(Provider provider) { return provider == Provider::codex ? "codex" : "claude"; }

bool valid_cloud_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '-') return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

Result<CloudSession> parse_payload(const std::string& payload) { return json::from_json<CloudSession>(payload); }

}  // namespace

std::string_view provider_web_host(Provider provider) {
  return provider == Provider::codex ? ORVEX_CODEX_WEB_HOST : ORVEX_CLAUDE_WEB_HOST;
}

Status check_cloud_url(Provider provider, const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return make_error("Invalid cloud URL");
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  auto port = url_part(parsed.get(), CURLUPART_PORT);
  bool ok = scheme && ascii_lower(*scheme) == "https" && !url_part(parsed.get(), CURLUPART_USER) &&
            !url_part(parsed.get(), CURLUPART_PASSWORD) && (!port || *port == "443") && host &&
            ascii_lower(*host) == provider_web_host(provider);
  return ok ? ok_status() : Status(make_error(kWrongHost));
}

Result<std::vector<CloudSession>> provider_cloud_list_body(session_store::SessionStore& store, Provider provider,
                                                           const std::optional<std::string>& account_id) {
  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  auto rows = TRY(conn.prepare(
      "SELECT payload FROM provider_cloud_sessions WHERE provider=?1 AND account_id=?2 ORDER BY rowid DESC"));
  TRY_STATUS(rows.bind_all(std::string(provider_name(provider)), account_id.value_or("default")));
  std::vector<CloudSession> out;
  while (TRY(rows.step())) out.push_back(TRY(parse_payload(TRY(rows.text(0)))));
  return out;
}

Result<CloudSession> provider_cloud_save_body(session_store::SessionStore& store, CloudSession session) {
  auto writer = TRY(store.lock_writer());
  sqlite::Connection& conn = *writer;
  if (!valid_cloud_id(session.id) || session.cwd.empty() || session.provider_account_id.empty())
    return make_error("Invalid cloud session metadata");
  TRY_STATUS(check_cloud_url(session.provider, session.url));
  const std::string provider = provider_name(session.provider);
  auto existing = TRY(conn.prepare(
      "SELECT payload FROM provider_cloud_sessions WHERE provider=?1 AND account_id=?2 AND native_id=?3"));
  TRY_STATUS(existing.bind_all(provider, session.provider_account_id, session.id));
  if (TRY(existing.step())) return parse_payload(TRY(existing.text(0)));
  session.created_at = static_cast<std::int64_t>(unix_now_ms());
  std::string payload = TRY(json::to_json(session));
  TRY_STATUS(conn.execute(
      "INSERT INTO provider_cloud_sessions(provider, account_id, native_id, payload) VALUES (?1, ?2, ?3, ?4)", provider,
      session.provider_account_id, session.id, payload));
  return session;
}

namespace {

using namespace orvex::commands;
using session_store::SessionStore;

ORVEX_COMMAND(provider_cloud_list, blocking,
              params(state<SessionStore>("store"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId")),
              [](SessionStore& store, Provider provider, std::optional<std::string> account) {
                return provider_cloud_list_body(store, provider, account);
              });

ORVEX_COMMAND(provider_cloud_save, blocking, params(state<SessionStore>("store"), arg<CloudSession>("session")),
              [](SessionStore& store, CloudSession session) { return provider_cloud_save_body(store, std::move(session)); });

}  // namespace

}  // namespace orvex::provider_sessions
