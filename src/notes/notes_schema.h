// The notes table of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::notes {

// Creates `notes` with its index when missing and adds the columns later
// versions introduced, all in one transaction (a savepoint inside the
// caller's). Safe to run several times in one open.
Status notes_create_schema(sqlite::Connection& conn);

}  // namespace orvex::notes
