// Brings `orvex.db` to the current schema: the numbered steps, the column
// repair list, the tables every open creates, and the recovery of interrupted
// worktree removals.
#pragma once

#include <string_view>

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::session_store {

inline constexpr int kSchemaVersion = 21;

// Adds one column to `sessions` when it is missing. Name and declaration come
// from the program's fixed lists, never from input.
Status ensure_session_column(sqlite::Connection& conn, std::string_view name, std::string_view declaration);

// The whole schema pass, on the write connection.
Status run_schema_pass(sqlite::Connection& conn);

}  // namespace orvex::session_store
