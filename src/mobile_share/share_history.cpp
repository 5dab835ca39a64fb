#include "mobile_share/share_history.h"

#include <system_error>

#include "common/atomic_file.h"
#include "json/codec.h"
#include "json/reader.h"

namespace orvex::mobile_share {

namespace fs = std::filesystem;

std::mutex& share_state_lock() {
  static std::mutex lock;
  return lock;
}

ShareState& share_state() {
  static ShareState state;
  return state;
}

std::vector<records::Entry> read_share_history(const fs::path& file) {
  auto text = read_file_if_exists(file);
  if (!text || !*text) return {};
  auto entries = json::from_json<std::vector<records::Entry>>(**text);
  if (entries) return std::move(entries.value());
  // Keep what the user had: the file stays as it is and a copy sits beside it.
  std::error_code ec;
  fs::path bad = file;
  bad += ".bad";
  fs::copy_file(file, bad, fs::copy_options::overwrite_existing, ec);
  return {};
}

std::optional<unsigned> read_share_limit(const fs::path& settings_file) {
  auto text = read_file_if_exists(settings_file);
  if (!text || !*text) return std::nullopt;
  auto tree = json::parse(**text);
  if (!tree || !tree->is_object()) return std::nullopt;
  const json::Value* limit = tree->find("limit");
  if (!limit || limit->kind() != json::Kind::UInt) return std::nullopt;
  switch (limit->as_uint()) {
    case 100: case 250: case 500: case 1000: return static_cast<unsigned>(limit->as_uint());
    default: return std::nullopt;
  }
}

void trim_share_history(std::vector<records::Entry>& history, std::size_t limit) {
  // Walks back once: everything after `i` is flagged or already kept.
  std::size_t i = history.size();
  while (history.size() > limit && i > 0) {
    --i;
    if (!history[i].pinned && !history[i].saved) history.erase(history.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

Status restore_share_history(const fs::path& data_folder) {
  fs::path file = data_folder / "share-history.json";
  std::vector<records::Entry> history = read_share_history(file);
  std::optional<unsigned> stored = read_share_limit(data_folder / "share-settings.json");
  trim_share_history(history, stored.value_or(kDefaultShareHistoryLimit));
  std::lock_guard guard(share_state_lock());
  ShareState& state = share_state();
  state.history_path = file;
  state.history = std::move(history);
  state.stored_limit = stored;
  return ok_status();
}

}  // namespace orvex::mobile_share
