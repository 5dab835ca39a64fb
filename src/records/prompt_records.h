// Saved prompt records: the upsert argument and the prompt as returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

// Carries no use count or times; those are only in SavedPrompt, so they cannot be passed in
// through this record.
struct SavedPromptUpsert {
  std::string id;
  std::string title;
  std::string body;
  bool pinned = false;
};
// Only pinned may be missing: input with just id, title and body reads as not pinned.
ORVEX_JSON_RECORD(SavedPromptUpsert,
    json::field("id", &SavedPromptUpsert::id),
    json::field("title", &SavedPromptUpsert::title),
    json::field("body", &SavedPromptUpsert::body),
    json::field("pinned", &SavedPromptUpsert::pinned, json::defaulted));

struct SavedPrompt {
  std::string id;
  std::string title;
  std::string body;
  bool pinned = false;
  std::int64_t use_count = 0;
  std::optional<std::int64_t> last_used_at;  // absent for a prompt never used
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};
// An absent lastUsedAt drops its key instead of writing null. The other keys are written even at
// their defaults, such as pinned false or useCount 0.
ORVEX_JSON_RECORD(SavedPrompt,
    json::field("id", &SavedPrompt::id),
    json::field("title", &SavedPrompt::title),
    json::field("body", &SavedPrompt::body),
    json::field("pinned", &SavedPrompt::pinned),
    json::field("useCount", &SavedPrompt::use_count),
    json::field("lastUsedAt", &SavedPrompt::last_used_at, json::omit_absent),
    json::field("createdAt", &SavedPrompt::created_at),
    json::field("updatedAt", &SavedPrompt::updated_at));

}  // namespace orvex::records
