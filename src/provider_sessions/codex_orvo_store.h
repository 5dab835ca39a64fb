// A Codex thread moved from an account's normal Codex home into its orvo
// home: whether the orvo home holds it, the copy of its rollout files (with
// the threads it inherits from) under a "pending" marker, and the restore of
// its closed spawn edges once Codex has made the orvo home's state database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/record.h"

namespace orvex::provider_sessions {

struct CodexOrvoStorePrepared {
  std::string home;  // forward slashes
  bool has_thread = false;
};
ORVEX_JSON_RECORD(CodexOrvoStorePrepared,
    json::field("home", &CodexOrvoStorePrepared::home),
    json::field("hasThread", &CodexOrvoStorePrepared::has_thread));

Result<CodexOrvoStorePrepared> codex_orvo_store_prepare_body(const std::optional<std::string>& account_id,
                                                             const std::optional<std::string>& thread_id);
// `paths` starts with the thread's own rollout, then its descendants'.
Status codex_orvo_store_copy_body(const std::optional<std::string>& account_id, const std::string& thread_id,
                                  const std::vector<std::string>& paths, const std::optional<std::string>& sqlite_home);
Status codex_orvo_store_restore_agent_state_body(const std::optional<std::string>& account_id,
                                                 const std::string& thread_id);

}  // namespace orvex::provider_sessions
