// The ClickUp connection: the personal token in the system keyring, the one
// authenticated request against ClickUp's REST API (version 2), the mapping
// of every HTTP outcome to a JSON value or a ClickUpError, and the identifier
// and whole-number rules every ClickUp command uses. All calls block; they
// run on the background runner only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "common/http_client.h"
#include "json/value.h"
#include "records/clickup_error.h"

namespace orvex::clickup {

using records::ClickUpError;
template <class T>
using ClickupResult = commands::RecordResult<T, ClickUpError>;
inline commands::RecordFailure<ClickUpError> clickup_fail(ClickUpError error) { return {std::move(error)}; }
inline commands::RecordFailure<ClickUpError> clickup_invalid(std::string message) {
  return {ClickUpError::invalid(std::move(message))};
}

inline constexpr std::string_view kTokenService = "com.orvex.clickup";
inline constexpr std::string_view kTokenUser = "personal-token";
inline constexpr std::size_t kLongestToken = 200;
inline constexpr std::string_view kBadId = "That isn't a ClickUp ID.";

// The stored token (as stored), nothing when none or a blank one is stored;
// "server" when the keyring cannot be read.
ClickupResult<std::optional<std::string>> clickup_read_token();
// The stored token, or "notConnected".
ClickupResult<std::string> clickup_connected_token();
// Stores the token; "server" when the keyring refuses.
ClickupResult<void> clickup_store_token(std::string_view token);
// Removes the token (a missing one is no failure).
ClickupResult<void> clickup_clear_token();

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The API root (no trailing "/") and the certificate authorities the ClickUp
// clients trust (nothing: the system's), from the tracker endpoint settings.
struct ClickupEndpoints {
  std::string api_root;
  std::string web_domain;
  std::string storage_domain;
  std::optional<std::string> ca_bundle;
};
ClickupEndpoints clickup_endpoints();

// One request: the token as the whole "Authorization", "Accept:
// application/json", the body (compact JSON) with its Content-Type; 20 s in
// all; at most 5 redirects, followed without the token.
ClickupResult<json::Value> clickup_request(const std::string& token, std::string_view method, std::string_view path,
                                           const QueryPairs& query = {},
                                           const std::optional<json::Value>& body = std::nullopt);

// Sends `request` (whose redirect following must be off) and follows up to
// `max_redirects` redirects itself, each without the "Authorization" header;
// a further one fails. 303, and 301/302 after a POST, continue as a GET.
Result<http::Response> send_following_redirects(http::Request request, int max_redirects);

// The reply's JSON value, or the error of a failed exchange or status.
ClickupResult<json::Value> clickup_read_response(const Result<http::Response>& outcome);

// Unix seconds now (0 before 1970).
std::int64_t clickup_now_seconds();

// The identifier unchanged, or "invalid" with "That isn't a ClickUp ID.":
// 1 to 40 bytes of ASCII letters, digits, '-' and '_'.
ClickupResult<std::string> clickup_check_id(const std::string& id);

// A JSON integer in the signed 64-bit range, or a string holding one
// (white space around, one sign allowed); nothing otherwise.
std::optional<std::int64_t> clickup_json_i64(const json::Value* value);

// {id, username, email, initials, color, profilePicture} with defaults.
json::Value clickup_user_from_json(const json::Value* value);
json::Value clickup_users_from_json(const json::Value* array);

// The member as a string ("" when missing or another type).
std::string clickup_text(const json::Value* node, std::string_view key);
// The member as a string, or null.
json::Value clickup_text_or_null(const json::Value* node, std::string_view key);

}  // namespace orvex::clickup
