#include "records/orvo_session_result.h"

#include "json/codec.h"

namespace orvex::records {

Result<std::string> orvo_session_result_json(const OrvoSessionResult& result) {
  std::string text = TRY(json::to_json(result.session));
  std::string page = TRY(json::to_json(result.orvo_transcript));
  // The session is a non-empty object: its closing brace makes way for one
  // more member.
  text.pop_back();
  text += ",\"orvoTranscript\":";
  text += page;
  text += '}';
  return text;
}

}  // namespace orvex::records
