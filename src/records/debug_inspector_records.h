// Results of the debug inspector's two read-only commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/agent_tool_records.h"
#include "records/provider_records.h"

namespace orvex::records {

// Pairs two kinds of result: which session is meant, and what was found in a local transcript.
// Both hold provider, native id and account id, so evidence can be matched to an identity even
// though it has no session id. A member reaches the output only through its line in the macro
// after the struct, so a new one needs both.
struct SessionIdentity {
  std::string session_id;
  Provider provider = Provider::claude;
  std::string native_id;
  std::string account_id;
};
ORVEX_JSON_RECORD(SessionIdentity,
    json::field("sessionId", &SessionIdentity::session_id),
    json::field("provider", &SessionIdentity::provider),
    json::field("nativeId", &SessionIdentity::native_id),
    json::field("accountId", &SessionIdentity::account_id));

struct LocalEvidence {
  // Claude is only the starting value; the code that fills the record must set the real provider.
  Provider provider = Provider::claude;
  std::string native_id;
  std::string account_id;
  std::string source = "local-native-transcript";
  std::uint64_t observed_at = 0;
  // Nothing here derives `truncated` from these two sizes, so the code that fills the record must
  // set the flag itself.
  std::uint64_t file_bytes = 0;
  std::uint64_t read_bytes = 0;
  bool truncated = false;
  bool changed_during_read = false;
  std::uint32_t malformed_lines = 0;
  std::uint32_t partial_lines = 0;
  std::vector<std::string> limitations;
  std::vector<UsageMeasurement> measurements;
};
ORVEX_JSON_RECORD(LocalEvidence,
    json::field("provider", &LocalEvidence::provider),
    json::field("nativeId", &LocalEvidence::native_id),
    json::field("accountId", &LocalEvidence::account_id),
    json::field("source", &LocalEvidence::source),
    json::field("observedAt", &LocalEvidence::observed_at),
    json::field("fileBytes", &LocalEvidence::file_bytes),
    json::field("readBytes", &LocalEvidence::read_bytes),
    json::field("truncated", &LocalEvidence::truncated),
    json::field("changedDuringRead", &LocalEvidence::changed_during_read),
    json::field("malformedLines", &LocalEvidence::malformed_lines),
    json::field("partialLines", &LocalEvidence::partial_lines),
    json::field("limitations", &LocalEvidence::limitations),
    json::field("measurements", &LocalEvidence::measurements));

}  // namespace orvex::records
