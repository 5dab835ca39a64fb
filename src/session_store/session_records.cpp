/*
 * Writes JSON values as compact text and parses such text back, handing on the parser's error
 * unchanged.
 */
#include "session_store/session_records.h"

#include "json/reader.h"
#include "json/writer.h"

namespace orvex::session_store {

std::string compact_json(const Json& value) {
  std::string out;
  json::Writer writer(out);
  writer.value(value);
  return out;
}

Result<Json> parse_json_value(std::string_view text) { return json::parse(text); }

}  // namespace orvex::session_store
