// Every native conversation of one provider account folder, read afresh from
// the tool's transcripts (and, for Codex, its state databases) on each call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "provider_sessions/conversation_walker.h"

namespace orvex::provider_sessions {

struct NativeListing {
  ConversationCatalogue catalogue;
  std::vector<std::string> diagnostics;
};

// The folder's final path through the file system, or the folder as given
// when that fails.
std::filesystem::path canonical_or_given(const std::filesystem::path& folder);

// The catalogue and the diagnostics of the account folder; never fails.
NativeListing list_native_conversations(Provider provider, const std::filesystem::path& account_folder,
                                        const std::string& account_id);

// The entry's path when its name begins with "state_" and ends with
// ".sqlite" (letter case counts): a Codex state database. Only the name
// decides; "state_5.sqlite-wal" and the other companion files do not qualify.
std::optional<std::filesystem::path> select_state_db_file(const std::filesystem::path& entry);

// The thread rows of one Codex state database into the catalogue; the
// SQLite error text when reading stops (rows read before it stay).
Status read_codex_state_database(const std::filesystem::path& database, const std::string& source_root,
                                 const std::string& account_id, ConversationCatalogue& catalogue);

}  // namespace orvex::provider_sessions
