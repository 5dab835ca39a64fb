// The automation tables of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::automations {

// Creates `automations`, `automation_runs` and `automation_event_claims` with
// their indexes when missing, then gives every stored run that carries an
// event key its claim (insert-or-ignore, each insert on its own; a run whose
// JSON does not read is passed over). Runs at every open, on the writer with
// foreign keys on; idempotent.
Status automations_create_schema(sqlite::Connection& conn);

}  // namespace orvex::automations
