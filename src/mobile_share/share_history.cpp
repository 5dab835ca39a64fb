#include "mobile_share/share_history.h"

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

Status restore_share_history(const fs::path& data_folder) {
  fs::path file = data_folder / "share-history.json";
  std::vector<records::Entry> history = records::load_share_history(file);
  std::optional<unsigned> stored = records::read_share_limit(data_folder / "share-settings.json");
  records::cut_share_history(history, stored.value_or(records::kShareHistoryDefaultLimit));
  std::lock_guard guard(share_state_lock());
  ShareState& state = share_state();
  state.history_path = file;
  state.history = std::move(history);
  state.stored_limit = stored;
  return ok_status();
}

}  // namespace orvex::mobile_share
