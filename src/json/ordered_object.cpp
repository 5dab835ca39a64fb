/*
 * Splits the text of one JSON object into members whose values are untouched slices of that text.
 * parse drives a TextReader through a fixed order: begin_map, then key, colon and skipped value
 * for each member, then end_map and finish. find and set scan the resulting vector in order.
 */
#include "json/ordered_object.h"

#include <unordered_set>

#include "json/reader.h"

namespace orvex::json {

Result<OrderedJsonObject> OrderedJsonObject::parse(std::string_view text) {
  TextReader r(text);
  TRY_STATUS(r.begin_map("a JSON object"));
  OrderedJsonObject object;
  Status inner = [&]() -> Status {
    bool first = true;
    std::string key;
    std::unordered_set<std::string> seen;
    while (TRY(r.map_next_key(first, key))) {
      TRY_STATUS(r.map_colon());
      // Moves past white space first, so that start lands on the value's first byte.
      r.peek_ws();
      std::size_t start = r.offset();
      TRY_STATUS(r.skip_value(true));
      std::string raw(text.substr(start, r.offset() - start));
      // Checked after the value is skipped, so a fault inside the value is reported before the
      // repeated key.
      if (!seen.insert(key).second) return r.error("duplicate key");
      object.members_.push_back(Member{key, std::move(raw)});
    }
    return ok_status();
  }();
  TRY_STATUS(r.end_map(std::move(inner)));
  TRY_STATUS(r.finish());
  return object;
}

const std::string* OrderedJsonObject::find(std::string_view key) const {
  for (const Member& m : members_)
    if (m.key == key) return &m.raw;
  return nullptr;
}

void OrderedJsonObject::set(std::string key, std::string raw) {
  for (Member& m : members_) {
    if (m.key == key) {
      m.raw = std::move(raw);
      return;
    }
  }
  members_.push_back(Member{std::move(key), std::move(raw)});
}

}  // namespace orvex::json
