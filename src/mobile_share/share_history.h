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
#include "records/share_history.h"

namespace orvex::mobile_share {

struct ShareState {
  std::filesystem::path history_path;
  std::vector<records::Entry> history;
  std::optional<unsigned> stored_limit;
};

// The process-wide share state and its lock; the state is created empty at
// the first use.
std::mutex& share_state_lock();
ShareState& share_state();

// Reads, trims and stores the history of `data_folder` into the share state.
// Fails only when the share state cannot be used.
Status restore_share_history(const std::filesystem::path& data_folder);

}  // namespace orvex::mobile_share
