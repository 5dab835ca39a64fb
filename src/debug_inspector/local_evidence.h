// The debug inspector's read-only evidence: a saved chat's provider identity
// from the session store, and the token-usage records of that native session
// from the transcript the provider's own tool keeps in the account folder,
// found by a bounded walk (no link followed or accepted) and read at most
// 2 MiB deep (the whole file, or a head and a tail).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "records/debug_inspector_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::debug_inspector {

inline constexpr std::uint64_t kWholeReadLimit = 2'097'152;
inline constexpr std::uint64_t kHeadBytes = 262'144;
inline constexpr std::uint64_t kTailBytes = 1'835'008;
inline constexpr std::size_t kWalkEntryLimit = 20'000;
inline constexpr int kWalkDepthLimit = 8;
inline constexpr auto kWalkBudget = std::chrono::milliseconds(1500);

Result<records::SessionIdentity> debug_inspector_store_session_identity(session_store::SessionStore& store,
                                                                        const std::string& session_id);

// The canonical path when `path` is no link and resolves inside `root` (itself
// canonical); none otherwise.
std::optional<std::filesystem::path> debug_inspector_resolve_within(const std::filesystem::path& path,
                                                                    const std::filesystem::path& root);

// The evidence of one native session in the account folder `account_home`.
Result<records::LocalEvidence> debug_inspector_scan_transcript(records::Provider provider,
                                                               const std::filesystem::path& account_home,
                                                               const std::string& account_id,
                                                               const std::string& native_id);

}  // namespace orvex::debug_inspector
