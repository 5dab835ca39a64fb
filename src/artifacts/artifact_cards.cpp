/*
 * Drops artifact cards whose artifact is no longer stored from a JSON tree, in place. A recursive
 * walk looks for card lists at every depth and asks the database about each id, remembering the
 * answers for the length of one call. If a query fails, the walk stops at once and the tree may be
 * half changed, so the caller must then discard it.
 */
#include "artifacts/artifact_cards.h"

#include <map>
#include <string>

namespace orvex::artifacts {

using json::Value;

namespace {

struct Pruner {
  sqlite::Connection& conn;
  // Holds missing ids as well as found ones, so a card repeated in many blocks costs one query.
  std::map<std::string, bool> known;

  Result<bool> exists(const std::string& id) {
    if (auto it = known.find(id); it != known.end()) return it->second;
    auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1 AND content_kind = 'artifact')"));
    TRY_STATUS(stmt.bind(1, id));
    TRY(stmt.step());
    bool found = stmt.raw_integer(0) != 0;
    known.emplace(id, found);
    return found;
  }

  Result<bool> walk(Value& value) {
    bool changed = false;
    if (value.is_array()) {
      for (auto& element : value.as_array()) changed |= TRY(walk(element));
      return changed;
    }
    if (!value.is_object()) return false;
    for (auto& member : value.as_object()) {
      if (member.key == "artifactCards" && member.value.is_array()) {
        json::Array kept;
        for (auto& card : member.value.as_array()) {
          const Value* id = card.find("id");
          if (id && id->is_string() && TRY(exists(id->as_string()))) {
            kept.push_back(std::move(card));
          } else {
            changed = true;
          }
        }
        member.value = Value(std::move(kept));
        // The list is finished here; the walk does not descend into the cards it kept.
        continue;
      }
      changed |= TRY(walk(member.value));
    }
    return changed;
  }
};

}  // namespace

Result<bool> prune_missing_artifact_cards(sqlite::Connection& conn, Value& blocks) {
  Pruner pruner{conn, {}};
  return pruner.walk(blocks);
}

}  // namespace orvex::artifacts
