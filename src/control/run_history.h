// The stored history of orchestration runs: one JSON document per lead,
// written and read on the session store's writer connection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/result.h"
#include "session_store/session_store.h"

namespace orvex::control {

// The largest run document a save accepts, in bytes.
inline constexpr std::size_t k_max_run_state_bytes = 8'000'000;

// Stores `state` (any JSON value) as the lead's run, refreshing its sidebar
// summary and worker links in the same transaction. Refuses a text over the
// cap before parsing it ("Orchestration history is too large") and a text
// that is not one JSON value ("Invalid run state").
Status orchestration_run_save(session_store::SessionStore& store, const std::string& lead_id,
                              const std::string& state);

// The lead's stored run text; nothing when the lead has no run.
Result<std::optional<std::string>> orchestration_run_load(session_store::SessionStore& store,
                                                          const std::string& lead_id);

}  // namespace orvex::control
