// The provider-session tables of orvex.db and the check of a source key.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/provider_records.h"

namespace orvex::provider_sessions {

inline constexpr const char* kInvalidSourceKey = "Invalid native source key";
inline constexpr std::size_t kMaxSourceKeyBytes = 8192;

// Creates `provider_conversation_state` and `provider_cloud_sessions` when
// missing, and adds `source_cwd` to an older state table.
Status provider_sessions_create_schema(sqlite::Connection& conn);

// A source key taken apart.
struct SourceKey {
  records::Provider provider = records::Provider::claude;
  std::string source_root;
  std::string native_id;
};

// A JSON array of exactly three strings: "codex" or "claude", a non-empty
// source root and a non-empty native id, none holding NUL, the whole text at
// most 8192 bytes; else "Invalid native source key".
Result<SourceKey> parse_source_key(std::string_view key);
Status validate_source_key(std::string_view key);

}  // namespace orvex::provider_sessions
