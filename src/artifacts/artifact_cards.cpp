#include "artifacts/artifact_cards.h"

#include <map>
#include <string>

namespace orvex::artifacts {

using Json = nlohmann::json;

namespace {

struct Pruner {
  sqlite::Connection& conn;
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

  Result<bool> walk(Json& value) {
    bool changed = false;
    if (value.is_array()) {
      for (auto& element : value) changed |= TRY(walk(element));
      return changed;
    }
    if (!value.is_object()) return false;
    if (auto cards = value.find("artifactCards"); cards != value.end() && cards->is_array()) {
      Json kept = Json::array();
      for (auto& card : *cards) {
        const Json* id = card.is_object() && card.contains("id") ? &card["id"] : nullptr;
        if (id && id->is_string() && TRY(exists(id->get<std::string>()))) {
          kept.push_back(std::move(card));
        } else {
          changed = true;
        }
      }
      *cards = std::move(kept);
    }
    for (auto& [key, member] : value.items()) {
      if (key == "artifactCards") continue;
      changed |= TRY(walk(member));
    }
    return changed;
  }
};

}  // namespace

Result<bool> prune_missing_artifact_cards(sqlite::Connection& conn, Json& blocks) {
  Pruner pruner{conn, {}};
  return pruner.walk(blocks);
}

}  // namespace orvex::artifacts
