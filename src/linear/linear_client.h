// The Linear client: the personal API key (one Secret Service entry; the
// older "linear-token" file is read while there is no entry), one GraphQL
// request per operation, and Linear's answers read into the program's
// records. Nothing is kept in memory between calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/linear_records.h"

namespace orvex::linear {

inline constexpr std::string_view kLinearKeyEntry = "linear-api-key";

Result<std::filesystem::path> linear_token_path();
// The stored key trimmed; nullopt when none (or only white space) is stored.
Result<std::optional<std::string>> linear_load_token();
// Stores the key in the Secret Service; the older file goes once it is there.
Status linear_save_token(std::string_view key);
// Deletes the entry and the older file; nothing stored is no failure.
Status linear_remove_token();

// The answer's "data" member (any value, null included), or a message.
Result<json::Value> linear_graphql(std::string_view key, std::string_view document, const json::Value& variables);
json::Value linear_issue_filter(bool assigned_to_me, std::string_view state, const std::vector<std::string>& team_ids);
std::optional<std::string> linear_first_error_message(const json::Value& answer);
std::string linear_http_error_message(int status, std::string_view body);
// 1 to 127 ASCII letters, digits, "-" or "_" once trimmed.
bool linear_is_valid_id(std::string_view id);

// The comments one thread asks Linear for; an answer with more nodes is read
// only that far and counts as truncated.
inline constexpr std::size_t kLinearThreadComments = 50;

Result<records::LinearIssueThread> linear_thread_from_answer(const json::Value& data);
Result<records::LinearIssueDetails> linear_details_from_answer(const json::Value& data);
Result<std::string> linear_comment_url_from_answer(const json::Value& data);

// The documents, byte for byte as Linear is sent them.
extern const std::string_view kViewerDocument;
extern const std::string_view kTeamsDocument;
extern const std::string_view kInboxIssuesDocument;
extern const std::string_view kInboxIssueCommentsDocument;
extern const std::string_view kInboxCommentCreateDocument;
extern const std::string_view kInboxIssueDocument;

}  // namespace orvex::linear
