/*
 * Builds the conversation list by reading the provider's native files first and the store second.
 * A listing is filtered by text and folder, then joined with saved sessions through a four-part
 * match key and with the binding rows through the conversation key, in that order, so that the
 * binding rows have the last word. Archived entries can be dropped only after both joins; sorting
 * and cutting out the page follow. Resolving one pasted id goes through the same paging step, with
 * a limit just large enough to tell one match from several.
 */
#include "provider_sessions/conversation_catalogue.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "commands/command.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/native_listing.h"
#include "session_store/session_store.h"

namespace orvex::provider_sessions {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Needs the separator after the colon, so "C:/x" and "C:\x" pass but a bare "C:" does not. Two
// leading slashes count as well, even on a system with "/" paths.
bool looks_like_windows_path(std::string_view text) {
  if (text.size() >= 3 && ascii_letter(text[0]) && text[1] == ':' && (text[2] == '/' || text[2] == '\\')) return true;
  return text.starts_with("//") || text.starts_with("\\\\");
}

using MatchKey = std::tuple<std::string, std::string, std::string, std::string>;

// Must be built from the same parts, in the same order, as the keys in read_session_matches, or no
// session would be found. The folder goes in by its comparison form, so a trailing slash does not
// break the match.
MatchKey match_key(const ProviderConversation& c) {
  return {std::string(json::enum_name(c.provider)), c.native_id, folder_comparison_form(c.cwd),
          c.provider_account_id};
}

struct SessionMatch {
  std::string id;
  bool archived = false;
};

Result<std::map<MatchKey, SessionMatch>> read_session_matches(sqlite::Connection& conn) {
  std::map<MatchKey, SessionMatch> out;
  if (!TRY(store_has_sessions_table(conn))) return out;
  // A session without a native id continues no conversation and is left out. A NULL account is
  // read as 'default', the name a conversation carries when no account was given.
  auto stmt = TRY(conn.prepare(
      "SELECT id, harness, provider_session_id, cwd, COALESCE(provider_account_id, 'default'), archived FROM sessions "
      "WHERE provider_session_id IS NOT NULL ORDER BY updated_at DESC, id"));
  while (TRY(stmt.step())) {
    std::string id = TRY(stmt.text(0));
    std::string harness = TRY(stmt.text(1));
    std::string native = TRY(stmt.text(2));
    std::string cwd = TRY(stmt.text(3));
    std::string account = TRY(stmt.text(4));
    const bool archived = TRY(stmt.integer(5)) != 0;
    // try_emplace keeps the entry already there. With the newest rows first, the latest session
    // wins for each key, and at equal times the smaller id, which is the choice binding makes too.
    out.try_emplace(MatchKey{std::move(harness), std::move(native), folder_comparison_form(cwd), std::move(account)},
                    SessionMatch{std::move(id), archived});
  }
  return out;
}

}  // namespace

Result<bool> store_has_sessions_table(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='sessions')"));
  if (!TRY(stmt.step())) return make_error(sqlite::kQueryReturnedNoRows);
  return TRY(stmt.integer(0)) != 0;
}

// Worked through: "C:\Work\App\" becomes "C:/Work/App/", loses its last slash and ends as
// "c:/work/app", while "/home/Me/" becomes "/home/Me" and keeps its case. The result is meant for
// comparing, not for opening a folder.
std::string folder_comparison_form(std::string_view folder) {
  // Decided on the original text, before the trailing slashes go: "C:\" is recognised here but
  // would not be once cut down to "C:".
  const bool windows = looks_like_windows_path(folder);
  std::string form(folder);
  if (windows) std::replace(form.begin(), form.end(), '\\', '/');
  while (!form.empty() && form.back() == '/') form.pop_back();
  if (form.empty()) return "/";
  if (windows) return unicode_lower(form);
  // A bare drive such as "C:" fails the Windows test for want of a separator; lowering it here
  // makes it equal to the form of "C:\", which is "c:".
  if (form.size() == 2 && ascii_letter(form[0]) && form[1] == ':') return ascii_lower(form);
  return form;
}

FindFilter make_find_filter(const ConversationFindRequest& request) {
  FindFilter filter;
  if (request.query) filter.query = unicode_lower(trim_unicode_space(*request.query));
  // A blank folder means no folder filter. Without this check an empty text would take the form
  // "/" and let only conversations in the root folder through.
  if (request.project_cwd && !trim_unicode_space(*request.project_cwd).empty())
    filter.project_form = folder_comparison_form(*request.project_cwd);
  return filter;
}

// Both conditions must hold: the same folder, and the query found in the title, the folder or the
// native id. The query has to be lower-cased already, as make_find_filter leaves it.
bool conversation_matches_find(const ProviderConversation& c, const FindFilter& filter) {
  if (filter.project_form && folder_comparison_form(c.cwd) != *filter.project_form) return false;
  if (filter.query.empty()) return true;
  return unicode_lower_contains(c.title, filter.query) || unicode_lower_contains(c.cwd, filter.query) ||
         unicode_lower_contains(c.native_id, filter.query);
}

void sort_conversations(std::vector<ProviderConversation>& conversations) {
  std::stable_sort(conversations.begin(), conversations.end(),
                   [](const ProviderConversation& a, const ProviderConversation& b) {
                     if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
                     // The key settles equal times, so the order is the same on every call and a
                     // conversation does not move between pages while nothing changes.
                     return a.key < b.key;
                   });
}

Result<ConversationPage> page_provider_conversations(sqlite::Connection& writer, const ConversationCatalogue& catalogue,
                                                     std::vector<std::string> diagnostics, bool include_archived,
                                                     std::uint32_t limit, std::uint64_t offset) {
  const std::map<MatchKey, SessionMatch> sessions = TRY(read_session_matches(writer));
  // The joins write into the entries, so they work on a copy and leave the caller's catalogue
  // alone.
  ConversationCatalogue joined = catalogue;
  if (!sessions.empty()) {
    for (auto& [key, entry] : joined) {
      if (auto it = sessions.find(match_key(entry)); it != sessions.end()) {
        entry.orvex_session_id = it->second.id;
        entry.archived = it->second.archived;
      }
    }
  }
  // Runs after the session join because a binding row outranks it. The row's archive flag replaces
  // the session's in either direction, but a NULL session, as left by unbinding, keeps the one
  // found by the join.
  auto state = TRY(writer.prepare("SELECT source_key, archived, orvex_session_id FROM provider_conversation_state"));
  while (TRY(state.step())) {
    std::string key = TRY(state.text(0));
    const bool archived = TRY(state.integer(1)) != 0;
    std::optional<std::string> session = TRY(state.optional_text(2));
    auto it = joined.find(key);
    // The table covers more than this listing: rows of other accounts, or of conversations the
    // filter removed, have no entry here.
    if (it == joined.end()) continue;
    it->second.archived = archived;
    if (session) it->second.orvex_session_id = std::move(session);
  }
  std::vector<ProviderConversation> rows;
  rows.reserve(joined.size());
  for (auto& [key, entry] : joined)
    if (include_archived || !entry.archived) rows.push_back(std::move(entry));
  sort_conversations(rows);
  // A limit of 0 becomes 1, so each page moves forward, and one of 900 becomes 500.
  const std::uint64_t effective = std::clamp<std::uint32_t>(limit, 1, kMaxPageSize);
  ConversationPage page;
  if (offset < rows.size()) {
    // The sum cannot overflow here, as the offset is below the number of rows.
    const std::uint64_t stop = std::min<std::uint64_t>(rows.size(), offset + effective);
    page.conversations.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(offset)),
                              std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(stop)));
  }
  // Saturates instead of wrapping, since a huge offset could otherwise give a small end and a
  // false next page. With 1200 rows and a limit of 500, offset 500 gives end 1000 and a next page,
  // while offset 1000 gives end 1500 and none.
  const std::uint64_t end = offset > UINT64_MAX - effective ? UINT64_MAX : offset + effective;
  if (end < rows.size()) page.next_offset = end;
  if (diagnostics.size() > kMaxDiagnostics) diagnostics.resize(kMaxDiagnostics);
  page.diagnostics = std::move(diagnostics);
  return page;
}

Result<ConversationPage> list_provider_conversations(session_store::SessionStore& store, Provider provider,
                                                     const std::optional<std::string>& account_id,
                                                     const ConversationFindRequest& request) {
  const std::string account = account_id.value_or(kDefaultAccount);
  const std::filesystem::path folder = TRY(provider_account_home(provider, account));
  // The files are read before the writer lock is taken, so a slow scan does not hold up other
  // users of the store.
  NativeListing listing = list_native_conversations(provider, folder, account);
  const FindFilter filter = make_find_filter(request);
  if (!filter.query.empty() || filter.project_form) {
    // Filtering can come before the joins because it looks only at title, folder and native id,
    // which the joins do not change. Diagnostics are not filtered.
    std::erase_if(listing.catalogue, [&](const auto& item) { return !conversation_matches_find(item.second, filter); });
  }
  auto writer = TRY(store.lock_writer());
  return page_provider_conversations(*writer, listing.catalogue, std::move(listing.diagnostics),
                                     request.include_archived, request.limit, request.offset);
}

Result<ProviderConversation> resolve_provider_conversation(session_store::SessionStore& store, Provider provider,
                                                           const std::optional<std::string>& account_id,
                                                           const std::string& native_id) {
  // Accepts 1 to 200 ASCII letters, digits, '-' and '_', with no '-' in front. Pasted text with
  // spaces, slashes or dots is turned down before any folder is read.
  const bool valid = !native_id.empty() && native_id.size() <= 200 && native_id[0] != '-' &&
                     std::all_of(native_id.begin(), native_id.end(), [](char c) {
                       return ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
                     });
  if (!valid) return make_error(kBadResolveId);
  const std::string account = account_id.value_or(kDefaultAccount);
  const std::filesystem::path folder = TRY(provider_account_home(provider, account));
  NativeListing listing = list_native_conversations(provider, folder, account);
  auto writer = TRY(store.lock_writer());
  std::erase_if(listing.catalogue, [&](const auto& item) { return item.second.native_id != native_id; });
  ConversationPage page =
      TRY(page_provider_conversations(*writer, listing.catalogue, std::move(listing.diagnostics), true, 2, 0));
  if (page.conversations.size() == 1) return std::move(page.conversations.front());
  if (page.conversations.size() > 1) return make_error(kDuplicateNativeId);
  std::string message = "Session " + native_id +
                        " was not found in this local provider account. Check the provider and account; cloud and "
                        "public share links cannot be resumed here.";
  // Scan problems are added because an unreadable folder or file may be why the id was not found.
  if (!page.diagnostics.empty()) {
    message += " Discovery: ";
    for (std::size_t i = 0; i < page.diagnostics.size(); ++i) {
      if (i) message += "; ";
      message += page.diagnostics[i];
    }
  }
  return make_error(std::move(message));
}

}  // namespace orvex::provider_sessions

namespace {
using namespace orvex::commands;
using orvex::records::ConversationFindRequest;
using orvex::records::Provider;
using Store = orvex::session_store::SessionStore;

ORVEX_COMMAND(provider_sessions_list, blocking,
              params(state<Store>("store"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId"),
                     arg<bool>("includeArchived"), arg<std::uint32_t>("limit"), arg<std::uint64_t>("offset")),
              [](Store& store, Provider provider, std::optional<std::string> account, bool include_archived,
                 std::uint32_t limit, std::uint64_t offset) {
                // Query and project folder stay unset, so the filter lets the whole account
                // through.
                ConversationFindRequest request;
                request.include_archived = include_archived;
                request.limit = limit;
                request.offset = static_cast<std::size_t>(offset);
                return orvex::provider_sessions::list_provider_conversations(store, provider, account, request);
              });

ORVEX_COMMAND(provider_sessions_find, blocking,
              params(state<Store>("store"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId"),
                     arg<ConversationFindRequest>("request")),
              [](Store& store, Provider provider, std::optional<std::string> account, ConversationFindRequest request) {
                return orvex::provider_sessions::list_provider_conversations(store, provider, account, request);
              });

ORVEX_COMMAND(provider_sessions_resolve, blocking,
              params(state<Store>("store"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId"),
                     arg<std::string>("nativeId")),
              [](Store& store, Provider provider, std::optional<std::string> account, std::string native_id) {
                return orvex::provider_sessions::resolve_provider_conversation(store, provider, account, native_id);
              });

}  // namespace
