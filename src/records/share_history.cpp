#include "records/share_history.h"

#include <algorithm>

#include "records/unread_file.h"

namespace orvex::records {

namespace {

struct ShareSettingsLimit {
  std::optional<std::uint64_t> limit;
};
ORVEX_JSON_RECORD(ShareSettingsLimit, json::field("limit", &ShareSettingsLimit::limit, json::defaulted));

}  // namespace

std::vector<Entry> load_share_history(const std::filesystem::path& file) {
  return read_or_keep<std::vector<Entry>>(file).value_or(std::vector<Entry>{});
}

std::size_t share_history_limit(const std::optional<std::string>& settings_text) {
  if (!settings_text) return kShareHistoryDefaultLimit;
  auto settings = json::from_json<ShareSettingsLimit>(*settings_text);
  if (!settings.ok() || !settings->limit) return kShareHistoryDefaultLimit;
  switch (*settings->limit) {
    case 100:
    case 250:
    case 500:
    case 1000:
      return static_cast<std::size_t>(*settings->limit);
    default:
      return kShareHistoryDefaultLimit;
  }
}

void add_share_entry(std::vector<Entry>& history, Entry entry) {
  std::erase_if(history, [&](const Entry& e) { return e.id == entry.id; });
  history.insert(history.begin(), std::move(entry));
}

void cut_share_history(std::vector<Entry>& history, std::size_t limit) {
  if (history.size() <= limit) return;
  // Walking from the end keeps the newest removable entries.
  std::size_t excess = history.size() - limit;
  std::vector<Entry> kept;
  kept.reserve(history.size());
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

}  // namespace orvex::records
