// The automation tables of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::automations {

// Creates the automation tables when missing and upgrades stored runs. The
// automations store fills this in with its tables; until then the schema pass
// keeps its place in the order of creators.
Status automations_create_schema(sqlite::Connection& conn);

}  // namespace orvex::automations
