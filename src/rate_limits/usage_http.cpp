#include "rate_limits/usage_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "account_identity/account_identity.h"
#include "common/utf8.h"
#include "platform/app_paths.h"

namespace orvex::rate_limits {
namespace {

std::optional<std::string> setting_text(const json::Value& settings, std::string_view key) {
  const json::Value* v = settings.is_object() ? settings.find(key) : nullptr;
  if (!v || !v->is_string() || trim_whitespace(v->as_string()).empty()) return std::nullopt;
  std::string text(trim_whitespace(v->as_string()));
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// "https://host:port" of a URL, lower-cased scheme and host; empty when the
// URL cannot be read.
std::string origin_of(const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string out;
  for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK && text) {
      out += ascii_lower(text);
      out += '|';
    }
    curl_free(text);
  }
  return out;
}

struct Transfer {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
  bool head_ended = false;  // the answer's head arrived whole: what fails now fails in its body
};

// A body past the limit ends the transfer at once (the perform then reports
// a write error, which the caller reads as too_large).
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > t->limit) {
    t->too_large = true;
    t->body.clear();
    t->body.shrink_to_fit();
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// A declared Content-Length past the limit ends the transfer before any body is read.
std::size_t header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // A blank line ends a head; an interim answer (1xx) is followed by another.
  if (line == "\r\n" || line == "\n") t->head_ended = true;
  else if (line.rfind("HTTP/", 0) == 0) t->head_ended = false;
  constexpr std::string_view name = "content-length:";
  if (line.size() > name.size() && ascii_lower(std::string(line.substr(0, name.size()))) == name) {
    std::string_view value = trim_whitespace(line.substr(name.size()));
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    std::uint64_t length = 0;
    bool digits = !value.empty() && value.size() <= 19;
    for (char c : value) {
      if (c < '0' || c > '9') digits = false;
      else length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits && length > t->limit) {
      t->too_large = true;
      return 0;
    }
  }
  return n;
}

bool is_credential(const UsageRequest& request, const std::string& name) {
  for (const auto& c : request.credential_headers)
    if (ascii_lower(c) == ascii_lower(name)) return true;
  return false;
}

}  // namespace

UsageEndpoints usage_endpoints() {
  UsageEndpoints e{"https://api.anthropic.com", "https://opencode.ai", "https://server.codeium.com",
                   "https://chatgpt.com", "https://api.commandcode.ai", "https://registry.npmjs.org"};
  auto data = platform::app_data_folder();
  if (!data.ok()) return e;
  auto settings = account_identity::read_json_file_value(data.value() / "usage-endpoints.json");
  if (!settings) return e;
  if (auto v = setting_text(*settings, "claude")) e.claude = *v;
  if (auto v = setting_text(*settings, "opencodeGo")) e.opencode_go = *v;
  if (auto v = setting_text(*settings, "devin")) e.devin = *v;
  if (auto v = setting_text(*settings, "chatgpt")) e.chatgpt = *v;
  if (auto v = setting_text(*settings, "commandCode")) e.command_code = *v;
  if (auto v = setting_text(*settings, "npmRegistry")) e.npm_registry = *v;
  if (const json::Value* list = settings->is_object() ? settings->find("connectTo") : nullptr; list && list->is_array())
    for (const auto& entry : list->as_array())
      if (entry.is_string()) e.connect_to.push_back(entry.as_string());
  if (const json::Value* ca = settings->is_object() ? settings->find("caBundle") : nullptr; ca && ca->is_string())
    e.ca_bundle = ca->as_string();
  return e;
}

Result<UsageResponse> usage_request(const UsageRequest& request, const std::optional<std::string>& ca_bundle) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return make_error("the HTTP client could not be made");
  CURL* h = easy.get();

  const std::string first_origin = origin_of(request.url);
  std::string url = request.url;
  std::string method = request.method;
  std::optional<std::string> body = request.body;
  bool same_origin = true;
  auto deadline = std::chrono::steady_clock::now() + request.timeout;

  for (int hop = 0;; ++hop) {
    if (request.timeout_per_hop) deadline = std::chrono::steady_clock::now() + request.timeout;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return make_error("Operation timed out");
    std::vector<std::pair<std::string, std::string>> hop_headers;
    if (request.hop_check) hop_headers = TRY(request.hop_check(url));
    curl_easy_reset(h);
    Transfer transfer;
    transfer.limit = request.body_limit;
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
      if (same_origin || !is_credential(request, name)) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    for (const auto& [name, value] : hop_headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_slist* connect_to = nullptr;
    for (const auto& entry : request.connect_to) connect_to = curl_slist_append(connect_to, entry.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> connect_list(connect_to, curl_slist_free_all);
    if (!body) headers = curl_slist_append(headers, "Content-Type:");
    bool own_accept = false;
    for (const auto& [name, value] : request.headers) own_accept = own_accept || ascii_lower(name) == "accept";
    if (!own_accept) headers = curl_slist_append(headers, "Accept:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_line);
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    if (ca_bundle) curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle->c_str());
    if (method == "POST") {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->c_str() : "");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body ? body->size() : 0));
    }
    CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.too_large)) {
      if (transfer.head_ended && !request.body_failed.empty()) return make_error(request.body_failed);
      return make_error(*error_text ? std::string(error_text) : curl_easy_strerror(result));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    bool redirect_status = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    std::string next;
    if (redirect_status && request.redirect_target) {
      curl_header* header = nullptr;
      std::string raw;
      if (curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header) raw = header->value;
      if (request.max_redirects > 0 && hop + 1 > request.max_redirects && !request.too_many_redirects.empty())
        return make_error(request.too_many_redirects);
      if (request.max_redirects > 0) next = TRY(request.redirect_target(url, raw));
    } else if (redirect_status) {
      char* location = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
      if (location) next = location;
    }
    if (next.empty() || request.max_redirects == 0) {
      UsageResponse response;
      response.status = static_cast<std::uint16_t>(status);
      response.body = std::move(transfer.body);
      response.too_large = transfer.too_large;
      if (char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response.content_type = type;
      return response;
    }
    if (hop + 1 > request.max_redirects) {
      if (!request.too_many_redirects.empty()) return make_error(request.too_many_redirects);
      return make_error("Maximum (" + std::to_string(request.max_redirects) + ") redirects followed");
    }
    if (next.rfind("https://", 0) != 0 && next.rfind("HTTPS://", 0) != 0)
      return make_error("Refused a redirect to a non-HTTPS address");
    if (status == 301 || status == 302 || status == 303) {
      if (method == "POST") body.reset();
      if (status == 303 || method == "POST") method = "GET";
    }
    if (origin_of(next) != first_origin) {
      if (request.body_is_credential && body) return make_error("Refused to send credentials to another host");
      same_origin = false;
    }
    url = std::move(next);
  }
}

std::string usage_body_text(const UsageResponse& response) {
  if (response.too_large) return {};
  return utf8_lossy(response.body);
}

}  // namespace orvex::rate_limits
