// The records the session store takes and gives, declared once in
// records/session_records.h, under the names the store's code uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "records/session_records.h"

namespace orvex::session_store {

// Generic JSON values; objects keep their members sorted by name, so a value
// written back is compact with sorted keys.
using Json = json::Value;

using records::InFlightSession;
using records::SessionSearchHit;
using records::SessionSearchOptions;
using records::SessionSearchResult;
using records::SessionSummary;
using records::SessionUpsert;
using records::SidechatMeta;
// The whole stored conversation that `session_get` answers.
using StoredSession = records::SessionRecord;

// Compact JSON text of a value.
std::string compact_json(const Json& value);

// Parses one JSON value (white space around it allowed); the JSON reader's
// message when the text is not one.
Result<Json> parse_json_value(std::string_view text);

// Member `key` of an object value; nullptr when missing or not an object.
inline const Json* member(const Json& object, std::string_view key) { return object.find(key); }
inline Json* member(Json& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}
// The text of member `key`, or nullptr when it is missing or not a string.
inline const std::string* text_member(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value ? value->if_string() : nullptr;
}

}  // namespace orvex::session_store
