/*
 * Turns ClickUp's HTTP replies into the error value the front end gets. clickup_error_for_status
 * picks the kind from the status, calling clickup_retry_after for a 429, and to_value writes the
 * result as JSON.
 */
#include "records/clickup_error.h"

#include <cctype>

namespace orvex::records {

std::string_view clickup_error_kind_name(ClickUpError::Kind kind) {
  switch (kind) {
    case ClickUpError::Kind::notConnected: return "notConnected";
    case ClickUpError::Kind::auth: return "auth";
    case ClickUpError::Kind::forbidden: return "forbidden";
    case ClickUpError::Kind::notFound: return "notFound";
    case ClickUpError::Kind::rateLimited: return "rateLimited";
    case ClickUpError::Kind::invalid: return "invalid";
    case ClickUpError::Kind::server: return "server";
    case ClickUpError::Kind::network: return "network";
  }
  // Reached only by a value outside the enum, since the switch names every kind. With no default
  // label, compilers can warn about a kind added without a case.
  return "network";
}

json::Value ClickUpError::to_value() const {
  json::Object o;
  o.set("kind", clickup_error_kind_name(kind));
  // The seconds and the message have meaning for one kind each, so the other kinds write `kind`
  // alone.
  if (kind == Kind::rateLimited) o.set("retryAfterSeconds", retry_after_seconds);
  if (kind == Kind::invalid) o.set("message", message);
  return json::Value(std::move(o));
}

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
}  // namespace

std::uint64_t clickup_retry_after(std::optional<std::string_view> reset_header, std::int64_t now_seconds) {
  constexpr std::uint64_t kFallback = 60;
  if (!reset_header) return kFallback;
  std::string_view v = trim(*reset_header);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return kFallback;
  std::uint64_t reset = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return kFallback;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap unnoticed. After
    // 1844674407370955161 the digit 5 still fits (it gives UINT64_MAX), while 6 returns 60.
    if (reset > (UINT64_MAX - d) / 10) return kFallback;
    reset = reset * 10 + d;
  }
  std::uint64_t now = now_seconds > 0 ? static_cast<std::uint64_t>(now_seconds) : 0;
  // A reset of 1030 at 1000 gives 30; 1000 or 900 gives 1, where a plain subtraction would give 0
  // or wrap to a huge wait.
  return reset > now ? reset - now : 1;
}

ClickUpError clickup_error_for_status(int status, std::optional<std::string_view> error_text,
                                      std::optional<std::string_view> reset_header,
                                      std::int64_t now_seconds) {
  switch (status) {
    case 400:
    case 422: {
      // Trimming only tests for blank text; the message keeps its own spaces.
      if (error_text && !trim(*error_text).empty()) return ClickUpError::invalid(std::string(*error_text));
      return ClickUpError::invalid(std::string(kClickUpRejected));
    }
    case 401: return {ClickUpError::Kind::auth};
    case 403: return {ClickUpError::Kind::forbidden};
    case 404: return {ClickUpError::Kind::notFound};
    case 429: return ClickUpError::rate_limited(clickup_retry_after(reset_header, now_seconds));
    default:
      if (status >= 500 && status <= 599) return ClickUpError::server();
      return ClickUpError::invalid(std::string(kClickUpRejected));
  }
}

}  // namespace orvex::records
