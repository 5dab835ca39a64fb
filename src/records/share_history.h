// share-history.json: the shared items, newest first, each id once, cut to
// the limit kept in share-settings.json.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/phone_share_records.h"

namespace orvex::records {

inline constexpr std::size_t kShareHistoryDefaultLimit = 100;

// The stored history; missing or unreadable files and text that does not read
// (one bad entry is enough) give an empty history. A file that exists but
// does not read is kept as "{name}.bad".
std::vector<Entry> load_share_history(const std::filesystem::path& file);

// The `limit` stored in share-settings.json when it is one of 100, 250, 500
// and 1000; nullopt for a missing or unreadable file and any other value (the
// history then keeps kShareHistoryDefaultLimit entries).
std::optional<unsigned> read_share_limit(const std::filesystem::path& settings_file);

// Puts `entry` at the front, removing an older entry with the same id.
void add_share_entry(std::vector<Entry>& history, Entry entry);

// Removes the unpinned, unsaved entry nearest the end until the history fits
// or only pinned and saved entries are left.
void cut_share_history(std::vector<Entry>& history, std::size_t limit);

// What a clear keeps and what it removes, each in the history's order: first
// the pinned or saved entries, then all others. The history is used up.
struct ShareHistorySplit {
  std::vector<Entry> kept;
  std::vector<Entry> removed;
};
ShareHistorySplit split_share_history(std::vector<Entry> history);

}  // namespace orvex::records
