// Checking that a source key belongs to the provider account a session uses,
// and reading a native transcript backwards in windows of whole lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "records/provider_records.h"

namespace orvex::provider_sessions {

inline constexpr std::uint64_t kHistoryWindowBytes = 6291456;
inline constexpr const char* kOtherProfile = "The native conversation belongs to a different provider profile";
inline constexpr const char* kInvalidNativeId = "Invalid native conversation ID.";
inline constexpr const char* kNoTranscript =
    "No transcript file was found for this conversation. Its provider store may use a layout Orvex cannot read yet.";

struct CheckedSource {
  std::filesystem::path folder;  // the account folder, canonical when possible
  std::string native_id;
};

// The key must be valid, of the requested provider and of the account's
// folder (compared as paths: "/" separates, empty and "." parts ignored).
Result<CheckedSource> check_conversation_source(const std::string& key, records::Provider provider,
                                                const std::optional<std::string>& account_id);

// The window of the conversation's transcript that ends at `end` (the file's
// end when absent or beyond it): at most 6 MiB, starting at 0 or just after a
// line feed.
Result<records::HistoryWindow> read_history_window(const std::filesystem::path& folder, records::Provider provider,
                                                   const std::string& native_id, std::optional<std::uint64_t> end);

}  // namespace orvex::provider_sessions
