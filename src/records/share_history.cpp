/*
 * Reads, edits and trims a newest-first list of shared entries. The editing functions change only
 * the vector they are given, so writing the result back to disk is up to the caller.
 */
#include "records/share_history.h"

#include <algorithm>

#include "json/reader.h"
#include "records/unread_file.h"

namespace orvex::records {

std::vector<Entry> load_share_history(const std::filesystem::path& file) {
  return read_or_keep<std::vector<Entry>>(file).value_or(std::vector<Entry>{});
}

std::optional<unsigned> read_share_limit(const std::filesystem::path& settings_file) {
  auto text = read_file_if_exists(settings_file);
  if (!text.ok() || !*text) return std::nullopt;
  auto tree = json::parse(**text);
  if (!tree.ok() || !tree->is_object()) return std::nullopt;
  const json::Value* limit = tree->find("limit");
  // The kind is checked before `as_uint` is called, so a limit stored as text gives nullopt like
  // any number outside the four cases.
  if (!limit || limit->kind() != json::Kind::UInt) return std::nullopt;
  switch (limit->as_uint()) {
    case 100:
    case 250:
    case 500:
    case 1000:
      return static_cast<unsigned>(limit->as_uint());
    default:
      return std::nullopt;
  }
}

void add_share_entry(std::vector<Entry>& history, Entry entry) {
  // Erasing before inserting keeps each id once: adding b to [a, b, c] gives [b, a, c].
  std::erase_if(history, [&](const Entry& e) { return e.id == entry.id; });
  history.insert(history.begin(), std::move(entry));
}

void cut_share_history(std::vector<Entry>& history, std::size_t limit) {
  if (history.size() <= limit) return;
  // Walking from the end keeps the newest removable entries.
  std::size_t excess = history.size() - limit;
  std::vector<Entry> kept;
  kept.reserve(history.size());
  // With limit 2 and [A, B pinned, C, D] the excess is 2, so D and C are dropped. `kept` is filled
  // as B, A and has to be reversed to give [A, B].
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (excess > 0 && !it->pinned && !it->saved) {
      --excess;
      continue;
    }
    kept.push_back(std::move(*it));
  }
  std::reverse(kept.begin(), kept.end());
  history = std::move(kept);
}

ShareHistorySplit split_share_history(std::vector<Entry> history) {
  ShareHistorySplit split;
  for (Entry& e : history) (e.pinned || e.saved ? split.kept : split.removed).push_back(std::move(e));
  return split;
}

}  // namespace orvex::records
