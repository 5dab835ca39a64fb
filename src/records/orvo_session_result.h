// The result of `orvo_session_get`: every key of `SessionRecord` in its
// order, then `orvoTranscript`.
#pragma once

#include <string>

#include "common/result.h"
#include "json/codec.h"
#include "records/control_records.h"
#include "records/session_records.h"

namespace orvex::records {

struct OrvoSessionResult {
  SessionRecord session;
  OrvoTranscriptPage orvo_transcript;
};

// Compact JSON text of the result.
Result<std::string> orvo_session_result_json(const OrvoSessionResult& result);

}  // namespace orvex::records

namespace orvex::json {
// Written as the text above; the result is only ever answered, never read.
template <>
struct Codec<records::OrvoSessionResult> {
  static void write(Writer& w, const records::OrvoSessionResult& v) {
    auto text = records::orvo_session_result_json(v);
    if (text.ok()) {
      w.raw(text.value());
    } else {
      w.fail(text.error());
    }
  }
};
}  // namespace orvex::json
