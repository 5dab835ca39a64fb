// Naming a provider, an account, a cloud session and a native conversation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct ProviderSessionBinding {
  std::string key;
  std::string cwd;
};
ORVEX_JSON_RECORD(ProviderSessionBinding,
    json::field("key", &ProviderSessionBinding::key),
    json::field("cwd", &ProviderSessionBinding::cwd));

struct HarnessAccount {
  std::string provider;  // harness identifier
  std::string id;
};
ORVEX_JSON_RECORD(HarnessAccount,
    json::field("provider", &HarnessAccount::provider),
    json::field("id", &HarnessAccount::id));

}  // namespace orvex::records
