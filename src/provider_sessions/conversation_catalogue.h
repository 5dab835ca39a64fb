// The conversation list of one provider account: the native catalogue joined
// with the sessions that continue its conversations and the program's archive
// flags, filtered, sorted and paged; and the lookup of one pasted id.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "provider_sessions/conversation_walker.h"
#include "records/provider_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::provider_sessions {

using records::ConversationFindRequest;
using records::ConversationPage;

inline constexpr std::uint32_t kMaxPageSize = 500;
inline constexpr std::size_t kMaxDiagnostics = 100;
inline constexpr const char* kBadResolveId = "Paste a local session ID or a supported resume command";
inline constexpr const char* kDuplicateNativeId =
    "More than one local conversation has this ID; resolve the duplicate in the provider store first";

// How project folders are compared: a Windows-looking path (drive, colon and
// separator, or two leading separators) with slashes and lower-cased; trailing
// slashes dropped ("/" when nothing is left); other paths unchanged.
std::string folder_comparison_form(std::string_view folder);

// The find filter: a trimmed, lower-cased query and a project folder form.
struct FindFilter {
  std::string query;
  std::optional<std::string> project_form;
};
FindFilter make_find_filter(const ConversationFindRequest& request);
bool conversation_matches_find(const ProviderConversation& conversation, const FindFilter& filter);

// Whether the store has its `sessions` table (an old store may lack it).
Result<bool> store_has_sessions_table(sqlite::Connection& conn);

// Newest first; equal times by key.
void sort_conversations(std::vector<ProviderConversation>& conversations);

// Joins the catalogue with the store's sessions and conversation state on the
// writer connection the caller holds, then filters, sorts and pages it.
Result<ConversationPage> page_provider_conversations(sqlite::Connection& writer, const ConversationCatalogue& catalogue,
                                                     std::vector<std::string> diagnostics, bool include_archived,
                                                     std::uint32_t limit, std::uint64_t offset);

// One page of the account's conversations ("default" when no account).
Result<ConversationPage> list_provider_conversations(session_store::SessionStore& store, Provider provider,
                                                     const std::optional<std::string>& account_id,
                                                     const ConversationFindRequest& request);

// The one conversation of the account with this native id.
Result<ProviderConversation> resolve_provider_conversation(session_store::SessionStore& store, Provider provider,
                                                           const std::optional<std::string>& account_id,
                                                           const std::string& native_id);

}  // namespace orvex::provider_sessions
