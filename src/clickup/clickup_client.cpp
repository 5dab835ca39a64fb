/*
 * Carries the requests to ClickUp's API and turns their outcomes into JSON values or typed errors.
 * The token is kept in the platform's secret store; clickup_request takes it from its caller,
 * builds the URL and body, sends them through the redirect loop and hands the result to
 * clickup_read_response. The remaining helpers check ids before they enter a URL and read loosely
 * typed JSON fields, so that absent or mistyped ones become defaults instead of failures.
 */
#include "clickup/clickup_client.h"

#include <chrono>

#include "clickup/clickup_try.h"
#include "common/utf8.h"
#include "common/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/secret_service.h"
#include "trackers/tracker_endpoints.h"

namespace orvex::clickup {

namespace {

constexpr std::chrono::seconds kRequestTimeout{20};
constexpr int kMaxRedirects = 5;

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a
// space is "+", every other byte "%XX".
void form_encode(std::string_view text, std::string& out) {
  static const char hex[] = "0123456789ABCDEF";
  // The unsigned type matters: with a signed char, bytes from 0x80 up would give negative indexes
  // into `hex`. "é" is the bytes C3 A9 and becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

// Other 3xx codes, such as 304, are handed back to the caller as ordinary replies.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Separates a store that can't be read, which is an error, from a missing or blank token, which is
// an empty optional. Trimming is only for the test; the token is returned exactly as stored.
ClickupResult<std::optional<std::string>> clickup_read_token() {
  auto stored = platform::shared_secret_lookup(kTokenService, kTokenUser);
  if (!stored.ok()) return clickup_fail(ClickUpError::server());
  std::optional<std::string> token = std::move(stored).value();
  if (!token || trim_unicode_space(*token).empty()) return std::optional<std::string>{};
  return token;
}

ClickupResult<std::string> clickup_connected_token() {
  auto token = CLICKUP_TRY(clickup_read_token());
  if (!token) return clickup_fail(ClickUpError::not_connected());
  return std::move(*token);
}

ClickupResult<void> clickup_store_token(std::string_view token) {
  if (!platform::shared_secret_store(kTokenService, kTokenUser, token).ok()) return clickup_fail(ClickUpError::server());
  return {};
}

ClickupResult<void> clickup_clear_token() {
  if (!platform::shared_secret_clear(kTokenService, kTokenUser).ok()) return clickup_fail(ClickUpError::server());
  return {};
}

ClickupEndpoints clickup_endpoints() {
  trackers::TrackerEndpoints e = trackers::tracker_endpoints();
  // Filled by position, so this order must match the order of the struct's members.
  return {e.clickup_api, e.clickup_web_domain, e.clickup_storage_domain, e.ca_bundle};
}

Result<http::Response> send_following_redirects(http::Request request, int max_redirects) {
  // The HTTP layer must not follow redirects itself, or the header and method changes below would
  // be skipped.
  request.follow_redirects = false;
  for (int redirects = 0;; ++redirects) {
    http::Response reply = TRY(http::send(request));
    if (!is_redirect(reply.status)) return reply;
    auto location = reply.header("Location");
    if (!location) return reply;
    // With a limit of 5, up to six requests go out, and a redirect in the sixth reply is the
    // error.
    if (redirects == max_redirects) return make_error("too many redirects");
    auto next = http::resolve_url(request.url, *location);
    if (!next || (next->scheme != "https" && next->scheme != "http")) return make_error("bad redirect target");
    request.url = next->url;
    // The token is meant for the first address only, so it is dropped on every redirect, whether
    // or not the host changes.
    std::erase_if(request.headers, [](const auto& h) { return ascii_iequals(h.first, "Authorization"); });
    // A 303 turns any method into GET, while 301 and 302 do so only for POST. With 307 and 308 the
    // method and body are sent again unchanged. Content-Type goes together with the body it
    // described.
    if (reply.status == 303 || ((reply.status == 301 || reply.status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
      std::erase_if(request.headers, [](const auto& h) { return ascii_iequals(h.first, "Content-Type"); });
    }
  }
}

std::int64_t clickup_now_seconds() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now < 0 ? 0 : static_cast<std::int64_t>(now);
}

ClickupResult<json::Value> clickup_read_response(const Result<http::Response>& outcome) {
  if (!outcome.ok()) return clickup_fail(ClickUpError::network());
  const http::Response& reply = outcome.value();
  auto body = [&]() -> std::optional<json::Value> {
    // A cut or broken body isn't parsed at all, so partial data can't pass for a full answer.
    if (reply.too_large || reply.body_broken) return std::nullopt;
    auto parsed = json::parse(reply.body);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed).value();
  }();
  // Below 400 a body that parses as JSON is required. From 400 on it is optional and only adds the
  // "err" text, so an HTML error page still yields the error for its status.
  if (reply.status < 400) {
    if (!body) return clickup_fail(ClickUpError::server());
    return std::move(*body);
  }
  std::optional<std::string> error_text;
  if (body && body->is_object())
    if (const json::Value* err = body->find("err"); err && err->is_string()) error_text = err->as_string();
  auto reset = reply.header("X-RateLimit-Reset");
  return clickup_fail(records::clickup_error_for_status(
      reply.status, error_text ? std::optional<std::string_view>(*error_text) : std::nullopt,
      reset ? std::optional<std::string_view>(*reset) : std::nullopt, clickup_now_seconds()));
}

ClickupResult<json::Value> clickup_request(const std::string& token, std::string_view method, std::string_view path,
                                           const QueryPairs& query, const std::optional<json::Value>& body) {
  ClickupEndpoints endpoints = clickup_endpoints();
  std::string url = endpoints.api_root + std::string(path);
  if (!query.empty()) {
    // The path may already carry a query, which is then extended with "&". "/team" with the pair q
    // = "a b" becomes "/team?q=a+b". Only the pairs are encoded; `path` must arrive ready for use.
    url += url.find('?') == std::string::npos ? '?' : '&';
    bool first = true;
    for (const auto& [key, value] : query) {
      if (!first) url += '&';
      first = false;
      form_encode(key, url);
      url += '=';
      form_encode(value, url);
    }
  }
  auto parsed = http::parse_url(url);
  if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http")) return clickup_fail(ClickUpError::network());
  http::Request request;
  request.method = std::string(method);
  request.url = parsed->url;
  request.timeout = kRequestTimeout;
  request.ca_bundle = endpoints.ca_bundle;
  request.headers = {{"Authorization", token}, {"Accept", "application/json"}};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    std::string text;
    json::Writer(text).value(*body);
    request.body = std::move(text);
  }
  return clickup_read_response(send_following_redirects(std::move(request), kMaxRedirects));
}

ClickupResult<std::string> clickup_check_id(const std::string& id) {
  // Ids are put into request paths without encoding, so only ASCII letters, digits, "-" and "_"
  // are let through, 1 to 40 of them.
  bool ok = !id.empty() && id.size() <= 40;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) ok = false;
  if (!ok) return clickup_invalid(std::string(kBadId));
  return id;
}

// Takes JSON integers and decimal strings with an optional sign and outer space. Anything else,
// including fractions, a lone sign and values out of range, gives no number.
std::optional<std::int64_t> clickup_json_i64(const json::Value* value) {
  if (!value) return std::nullopt;
  if (value->kind() == json::Kind::Int) return value->as_int();
  if (value->kind() == json::Kind::UInt) {
    if (value->as_uint() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value->as_uint());
  }
  if (!value->is_string()) return std::nullopt;
  std::string_view text = trim_unicode_space(value->as_string());
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number so that INT64_MIN fits.
  std::int64_t acc = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tests for overflow before multiplying. At acc = -922337203685477580, digit 8 is accepted and
    // gives exactly INT64_MIN, while digit 9 moves the bound to -922337203685477579 and is
    // refused.
    if (acc < (INT64_MIN + digit) / 10) return std::nullopt;
    acc = acc * 10 - digit;
  }
  if (!negative) {
    // INT64_MIN has no positive counterpart, so "9223372036854775808" is refused although the same
    // digits with a minus are accepted.
    if (acc == INT64_MIN) return std::nullopt;
    return -acc;
  }
  return acc;
}

// A missing key, a value that isn't a string and a null or non-object node all give an empty
// string. Where the caller must tell absent from empty, clickup_text_or_null gives JSON null
// instead.
std::string clickup_text(const json::Value* node, std::string_view key) {
  const json::Value* v = node && node->is_object() ? node->find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string();
}

json::Value clickup_text_or_null(const json::Value* node, std::string_view key) {
  const json::Value* v = node && node->is_object() ? node->find(key) : nullptr;
  return v && v->is_string() ? json::Value(v->as_string()) : json::Value();
}

// The result has the same six keys whatever comes in: a null or non-object value gives id 0, empty
// texts and a null picture.
json::Value clickup_user_from_json(const json::Value* value) {
  const json::Value* user = value && value->is_object() ? value : nullptr;
  return json::Object{{"id", json::Value::integer(clickup_json_i64(user ? user->find("id") : nullptr).value_or(0))},
                      {"username", clickup_text(user, "username")},
                      {"email", clickup_text(user, "email")},
                      {"initials", clickup_text(user, "initials")},
                      {"color", clickup_text(user, "color")},
                      {"profilePicture", clickup_text_or_null(user, "profilePicture")}};
}

json::Value clickup_users_from_json(const json::Value* array) {
  json::Array users;
  // Elements that aren't objects become placeholder users with id 0, so the output is as long as
  // the input. Anything but an array gives an empty list.
  if (array && array->is_array())
    for (const json::Value& element : array->as_array()) users.push_back(clickup_user_from_json(&element));
  return users;
}

}  // namespace orvex::clickup
