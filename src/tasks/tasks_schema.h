// The tasks tables of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::tasks {

// Creates or upgrades `tasks` and its indexes. Safe to run several times in
// one open. The tasks store fills this in with its table; until then the
// schema pass keeps its place in the order of creators.
Status tasks_create_schema(sqlite::Connection& conn);

}  // namespace orvex::tasks
