// The tasks table of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::tasks {

// Creates `tasks` and its two indexes, or upgrades an older table by adding
// the columns it lacks (names compared ASCII case-insensitively), all in one
// transaction (a savepoint inside the caller's). A table without an id column
// is refused: "Invalid column name: tasks.id (cannot upgrade an existing Tasks
// table without record IDs)". Safe to run several times in one open.
Status tasks_create_schema(sqlite::Connection& conn);

}  // namespace orvex::tasks
