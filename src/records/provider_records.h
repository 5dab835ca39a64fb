// Naming a provider, an account, a cloud session and a native conversation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace orvex::records {

enum class Provider { claude, codex };
ORVEX_JSON_ENUM(Provider, {Provider::claude, "claude"}, {Provider::codex, "codex"});

// The source key of a native conversation: the compact JSON text of
// [provider, folder, native id].
std::string conversation_source_key(Provider provider, std::string_view folder, std::string_view native_id);

struct CloudSession {
  Provider provider = Provider::claude;
  std::string id;
  std::string url;
  std::string cwd;
  std::string provider_account_id;
  std::optional<std::string> environment_id;
  std::optional<std::string> branch;
  std::int64_t created_at = 0;
};
ORVEX_JSON_RECORD(CloudSession,
    json::field("provider", &CloudSession::provider),
    json::field("id", &CloudSession::id),
    json::field("url", &CloudSession::url),
    json::field("cwd", &CloudSession::cwd),
    json::field("providerAccountId", &CloudSession::provider_account_id),
    json::field("environmentId", &CloudSession::environment_id),
    json::field("branch", &CloudSession::branch),
    json::field("createdAt", &CloudSession::created_at));

struct ConversationFindRequest {
  bool include_archived = false;
  std::uint32_t limit = 0;
  std::size_t offset = 0;
  std::optional<std::string> query;
  std::optional<std::string> project_cwd;
};
ORVEX_JSON_RECORD(ConversationFindRequest,
    json::field("includeArchived", &ConversationFindRequest::include_archived),
    json::field("limit", &ConversationFindRequest::limit),
    json::field("offset", &ConversationFindRequest::offset, json::usize),
    json::field("query", &ConversationFindRequest::query),
    json::field("projectCwd", &ConversationFindRequest::project_cwd));

struct ProviderConversation {
  std::string key;
  Provider provider = Provider::claude;
  std::string native_id;
  std::string source_root;
  std::string provider_account_id;
  std::string title;
  std::string cwd;
  std::uint64_t updated_at = 0;  // Unix seconds
  bool archived = false;
  std::optional<std::string> orvex_session_id;
};
ORVEX_JSON_RECORD(ProviderConversation,
    json::field("key", &ProviderConversation::key),
    json::field("provider", &ProviderConversation::provider),
    json::field("nativeId", &ProviderConversation::native_id),
    json::field("sourceRoot", &ProviderConversation::source_root),
    json::field("providerAccountId", &ProviderConversation::provider_account_id),
    json::field("title", &ProviderConversation::title),
    json::field("cwd", &ProviderConversation::cwd),
    json::field("updatedAt", &ProviderConversation::updated_at),
    json::field("archived", &ProviderConversation::archived),
    json::field("orvexSessionId", &ProviderConversation::orvex_session_id));

// The conversation tied to a session: its source key and the folder given
// when it was first bound (null for a row that predates the folder column).
struct ProviderSessionBinding {
  std::string key;
  std::optional<std::string> cwd;
};
ORVEX_JSON_RECORD(ProviderSessionBinding,
    json::field("key", &ProviderSessionBinding::key),
    json::field("cwd", &ProviderSessionBinding::cwd));

// One agent transcript file in short. `sort_time` (Unix seconds) orders lists
// and is not written.
struct TranscriptSummary {
  std::string id;
  std::string title;
  std::optional<std::string> updated_at;  // the raw timestamp text
  std::uint32_t message_count = 0;
  std::string source;
  std::string cwd;
  std::string file;
  std::uint64_t sort_time = 0;
};
ORVEX_JSON_RECORD(TranscriptSummary,
    json::field("id", &TranscriptSummary::id),
    json::field("title", &TranscriptSummary::title),
    json::field("updatedAt", &TranscriptSummary::updated_at),
    json::field("messageCount", &TranscriptSummary::message_count),
    json::field("source", &TranscriptSummary::source),
    json::field("cwd", &TranscriptSummary::cwd),
    json::field("file", &TranscriptSummary::file));

// The sessions another tool keeps for one workspace folder.
struct ExternalWorkspace {
  std::string workspace_path;
  std::size_t session_count = 0;
  std::vector<std::string> sources;
  std::vector<TranscriptSummary> sessions;
};
ORVEX_JSON_RECORD(ExternalWorkspace,
    json::field("workspacePath", &ExternalWorkspace::workspace_path),
    json::field("sessionCount", &ExternalWorkspace::session_count, json::usize),
    json::field("sources", &ExternalWorkspace::sources),
    json::field("sessions", &ExternalWorkspace::sessions));

// One page of native conversations with what could not be read.
struct ConversationPage {
  std::vector<ProviderConversation> conversations;
  std::vector<std::string> diagnostics;
  std::optional<std::uint64_t> next_offset;
};
ORVEX_JSON_RECORD(ConversationPage,
    json::field("conversations", &ConversationPage::conversations),
    json::field("diagnostics", &ConversationPage::diagnostics),
    json::field("nextOffset", &ConversationPage::next_offset));

// One window of a native transcript, read backwards from its end.
struct HistoryWindow {
  std::string text;
  std::uint64_t start = 0;
  bool has_earlier = false;
};
ORVEX_JSON_RECORD(HistoryWindow,
    json::field("text", &HistoryWindow::text),
    json::field("start", &HistoryWindow::start),
    json::field("hasEarlier", &HistoryWindow::has_earlier));

struct HarnessAccount {
  std::string provider;  // harness identifier
  std::string id;
};
ORVEX_JSON_RECORD(HarnessAccount,
    json::field("provider", &HarnessAccount::provider),
    json::field("id", &HarnessAccount::id));

}  // namespace orvex::records
