// Artifact cards inside conversation blocks point at stored artifacts; cards
// whose artifact is gone are dropped when the conversation is saved.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"

namespace orvex::artifacts {

// Walks the blocks (arrays element by element, objects member by member); in
// every object, `artifactCards` keeps only cards whose string "id" names a
// stored artifact. Gives whether any card was dropped.
Result<bool> prune_missing_artifact_cards(sqlite::Connection& conn, json::Value& blocks);

}  // namespace orvex::artifacts
