// The phone-share history kept in memory for the share flow, and its
// restore from share-history.json at start-up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "common/result.h"
#include "records/phone_share_records.h"

namespace orvex::mobile_share {

// The limits a user can pick; any other stored value means "none stored".
inline constexpr unsigned kDefaultShareHistoryLimit = 100;

struct ShareState {
  std::filesystem::path history_path;
  std::vector<records::Entry> history;
  std::optional<unsigned> stored_limit;
};

// The process-wide share state and its lock; the state is created empty at
// the first use.
std::mutex& share_state_lock();
ShareState& share_state();

// The history file's entries. A missing, unreadable or malformed file gives
// an empty history; a file that exists but does not parse is copied to
// "{name}.bad" first, so the next rewrite of the history loses nothing.
std::vector<records::Entry> read_share_history(const std::filesystem::path& file);

// The "limit" of share-settings.json when it is one of 100, 250, 500, 1000.
std::optional<unsigned> read_share_limit(const std::filesystem::path& settings_file);

// Drops, from the end towards the front, entries neither pinned nor saved
// until at most `limit` remain or none of them is left to drop.
void trim_share_history(std::vector<records::Entry>& history, std::size_t limit);

// Reads, trims and stores the history of `data_folder` into the share state.
// Fails only when the share state cannot be used.
Status restore_share_history(const std::filesystem::path& data_folder);

}  // namespace orvex::mobile_share
