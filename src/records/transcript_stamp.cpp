/*
 * Parses one transcript line into a Stamp and decides whether it has what the search needs.
 */
#include "records/transcript_stamp.h"

namespace orvex::records {

std::optional<Stamp> read_stamp(std::string_view line) {
  auto stamp = json::from_json<Stamp>(line);
  if (!stamp.ok()) return std::nullopt;
  return std::move(stamp).value();
}

bool stamp_counts(const Stamp& stamp) {
  // `session_id` is tested before it is dereferenced, so an absent one gives false.
  return stamp.session_id && !stamp.session_id->empty() && stamp.timestamp;
}

}  // namespace orvex::records
