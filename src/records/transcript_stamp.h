// The two values the interactive Claude host takes from each line of a
// session's transcript (projects/…/{session}.jsonl): the conversation it
// belongs to and when it was written. Every other key is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace orvex::records {

struct Stamp {
  std::optional<std::string> session_id;
  std::optional<std::string> timestamp;  // RFC 3339, as the tool writes it
};
ORVEX_JSON_RECORD(Stamp,
    json::field("sessionId", &Stamp::session_id),
    json::field("timestamp", &Stamp::timestamp));

// One transcript line read by itself; nullopt when it does not read as a
// Stamp (not JSON, not an object or array, a value of the wrong type), so the
// poll passes it over.
std::optional<Stamp> read_stamp(std::string_view line);

// Whether the line takes part in the search: a non-empty session id and a
// timestamp.
bool stamp_counts(const Stamp& stamp);

}  // namespace orvex::records
