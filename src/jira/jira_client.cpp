/*
 * Stores the Jira connection settings and sends authenticated JSON requests to the configured
 * site. jira_normalize_site reduces a site to its HTTPS origin, and jira_load_config applies it
 * again to what was stored. request_for joins that origin to a path and adds the credentials, and
 * both jira_get and jira_post end in read_reply, which yields either a JSON value or an error
 * text. Callers pass the configuration into each request, so a change to the settings file doesn't
 * affect a configuration already loaded.
 */
#include "jira/jira_client.h"

#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/base64.h"
#include "common/http_client.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "trackers/tracker_endpoints.h"

namespace orvex::jira {

namespace {

Result<std::filesystem::path> config_path() {
  auto folder = TRY(platform::app_data_folder());
  return folder / "jira-config.json";
}

// curl allocates the text, so it is copied and then released with curl_free. A missing part and an
// empty one both come back as an empty string.
std::string curl_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// Goes by the return code instead of the text, so a part that is present but empty still counts,
// which curl_part can't show.
bool has_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  CURLUcode rc = curl_url_get(url, part, &text, 0);
  if (text) curl_free(text);
  return rc == CURLUE_OK;
}

// The order of the tests picks the message. 401 has a fixed text whatever the body says. Other
// statuses from 400 up come before the size and UTF-8 tests, so a bad body doesn't hide the
// status; an oversized one is passed on as empty because it may be cut short. What is left outside
// 200 to 299, such as an unfollowed redirect, also becomes an error.
Result<json::Value> read_reply(Result<http::Response> outcome) {
  if (!outcome.ok()) return make_error("Could not reach Jira");
  const http::Response& reply = outcome.value();
  if (reply.status == 401) return make_error("Jira email or API token is invalid");
  if (reply.status >= 400) return make_error(jira_error_message(reply.status, reply.too_large ? "" : reply.body));
  if (reply.too_large || !is_valid_utf8(reply.body)) return make_error("Jira returned an unreadable response");
  if (reply.status < 200 || reply.status > 299) return make_error(jira_error_message(reply.status, reply.body));
  auto parsed = json::parse(reply.body);
  if (!parsed.ok()) return make_error("Jira returned invalid JSON");
  return std::move(parsed).value();
}

// The normalised site has no trailing slash, so path must begin with one.
http::Request request_for(const JiraConfig& config, const std::string& path) {
  http::Request request;
  request.url = config.site + path;
  request.headers = {{"Authorization", jira_auth_header(config)}, {"Accept", "application/json"}};
  request.ca_bundle = trackers::tracker_endpoints().ca_bundle;
  return request;
}

}  // namespace

// Accepts a bare name, a host or a full address. "team" has no dot and gets the cloud domain
// appended, while "Jira.Example.com:8443/browse" only gains the scheme and is reduced to host and
// port, in lower case.
Result<std::string> jira_normalize_site(std::string_view typed) {
  std::string text(trim_whitespace(typed));
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return make_error("Enter your Jira site (e.g. " + std::string(kJiraExampleSite) + ")");
  if (text.find("://") == std::string::npos) {
    text = text.find('.') != std::string::npos ? "https://" + text
                                                : "https://" + text + "." + std::string(kJiraCloudDomain);
  }
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  // The flag lets curl parse schemes it doesn't support, so such an address reaches the scheme
  // test below and gets the HTTPS message instead of the general one.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return make_error("Jira site is invalid");
  if (ascii_lower(curl_part(url.get(), CURLUPART_SCHEME)) != "https") return make_error("Jira site must use HTTPS");
  // Credentials in the address are refused rather than silently dropped.
  if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD))
    return make_error("Jira site is invalid");
  std::string host = ascii_lower(curl_part(url.get(), CURLUPART_HOST));
  if (host.empty()) return make_error("Jira site is invalid");
  // Rebuilding from host and port discards path, query and fragment. Port 443 is left out because
  // it is the HTTPS default, so the same site has one spelling with or without it.
  std::string site = "https://" + host;
  std::string port = curl_part(url.get(), CURLUPART_PORT);
  if (!port.empty() && port != "443") site += ":" + port;
  return site;
}

Result<std::optional<JiraConfig>> jira_load_config() {
  auto file = TRY(config_path());
  auto loaded = TRY(records::load_jira_settings_file(file));
  // An empty optional is handed on as a success: having no configuration is not an error.
  if (!loaded) return loaded;
  // Normalised again because the file's content may not have come through jira_normalize_site; a
  // site that fails it makes the load fail.
  loaded->site = TRY(jira_normalize_site(loaded->site));
  return loaded;
}

// Does not normalise the site itself, so an unusable one is only noticed at the next load.
Status jira_save_config(const JiraConfig& config) {
  auto file = TRY(config_path());
  return records::save_tracker_settings(file, config);
}

Status jira_remove_config() {
  auto file = TRY(config_path());
  std::error_code ec;
  // The error_code overload doesn't throw, and a file that is already gone is not an error, so
  // removing twice succeeds.
  std::filesystem::remove(file, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

// Copies the site and the email but leaves the token out of the status.
JiraStatus jira_status_from_config(const std::optional<JiraConfig>& config) {
  if (!config) return {};
  return {true, config->site, config->email};
}

// Reads only the stored settings; a positive status doesn't mean that Jira has accepted the token.
Result<JiraStatus> jira_read_status() { return jira_status_from_config(TRY(jira_load_config())); }

// Both halves are trimmed before encoding, since a newline pasted along with the token would
// become part of the credentials.
std::string jira_auth_header(const JiraConfig& config) {
  std::string pair = std::string(trim_whitespace(config.email)) + ":" + std::string(trim_whitespace(config.token));
  return "Basic " + base64_encode(pair);
}

Result<json::Value> jira_get(const JiraConfig& config, const std::string& path) {
  return read_reply(http::send(request_for(config, path)));
}

Result<json::Value> jira_post(const JiraConfig& config, const std::string& path, const json::Value& body) {
  http::Request request = request_for(config, path);
  request.method = "POST";
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = json::to_text(body);
  return read_reply(http::send(request));
}

// Prefers Jira's own words: the first string in "errorMessages", else the first string value in
// "errors". An empty "errorMessages" with {"summary": "Required"} under "errors" gives "Required".
// If the text taken is blank, or the body isn't a JSON object, the status chooses the message.
std::string jira_error_message(int status, std::string_view body) {
  if (auto parsed = json::parse(body); parsed.ok() && parsed->is_object()) {
    std::optional<std::string> taken;
    if (const json::Value* messages = parsed->find("errorMessages"); messages && messages->is_array())
      for (const json::Value& m : messages->as_array())
        if (m.is_string()) {
          taken = m.as_string();
          break;
        }
    if (!taken)
      if (const json::Value* errors = parsed->find("errors"); errors && errors->is_object())
        for (const auto& [name, value] : errors->as_object())  // keys in ascending order
          if (value.is_string()) {
            taken = value.as_string();
            break;
          }
    if (taken && !trim_whitespace(*taken).empty()) return std::string(trim_whitespace(*taken));
  }
  if (status == 403) return "Jira denied access. Check the API token's permissions";
  if (status == 404) return "Jira could not find that issue";
  return "Jira request failed (" + std::to_string(status) + ")";
}

// The allowed characters can stand in a URL path without escaping. " PROJ-12 " gives "PROJ-12" and
// "PROJ/12" is refused. The shape is not tested, so "12" passes too.
Result<std::string> jira_check_issue_key(std::string_view text) {
  std::string_view key = trim_whitespace(text);
  bool ok = !key.empty() && key.size() <= 63;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) ok = false;
  if (!ok) return make_error(std::string(kMissingJiraIssue));
  return std::string(key);
}

// Anything but a string gives an empty optional, but a string of blanks gives an empty string, so
// callers that need text must test for both.
std::optional<std::string> json_get_trimmed_string(const json::Value& value, std::string_view key) {
  const json::Value* v = value.is_object() ? value.find(key) : nullptr;
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(trim_whitespace(v->as_string()));
}

}  // namespace orvex::jira
