/*
 * Bridges a lead's run document and the session store. A save checks the text's size, then parses
 * it, and opens the writer callback only after both pass, so a refused document never touches the
 * database.
 */
#include "control/run_history.h"

#include "session_store/orchestration.h"

namespace orvex::control {

Status orchestration_run_save(session_store::SessionStore& store, const std::string& lead_id,
                              const std::string& state) {
  // The cap itself is allowed: 8,000,000 bytes pass, 8,000,001 are refused.
  if (state.size() > k_max_run_state_bytes) return make_error("Orchestration history is too large");
  auto value = session_store::parse_json_text(state);
  if (!value) return make_error("Invalid run state");
  return store.with_writer([&](sqlite::Connection& conn) -> Status {
    return session_store::orchestration_run_set_state(conn, lead_id, *value);
  });
}

Result<std::optional<std::string>> orchestration_run_load(session_store::SessionStore& store,
                                                          const std::string& lead_id) {
  return store.with_writer([&](sqlite::Connection& conn) { return session_store::orchestration_run_state(conn, lead_id); });
}

}  // namespace orvex::control
