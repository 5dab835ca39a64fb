// The provider-session tables of orvex.db.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::provider_sessions {

// Creates `provider_conversation_state` and `provider_cloud_sessions` when
// missing, and adds `source_cwd` to an older state table.
Status provider_sessions_create_schema(sqlite::Connection& conn);

}  // namespace orvex::provider_sessions
