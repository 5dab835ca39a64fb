// The turn recorder: a before snapshot when an agent turn opens and an after
// snapshot when it closes, and per session the record of the running and
// the latest finished turn ("turn-review.json") with a copy of every
// finished turn ("turns/{id}.json"). Outside git a begin hands over to the
// file-copy checkpoint. Turns of two sessions running at once in the same
// folder, or one inside the other, are both marked shared.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checkpoint/checkpoint_store.h"
#include "common/result.h"
#include "records/checkpoint_records.h"

namespace orvex::checkpoint {

using records::RecordedTurn;
using records::SavedTurn;
using records::TurnReview;

Result<std::optional<TurnReview>> turn_review_read(const std::filesystem::path& session_folder);
Status turn_review_save(const std::filesystem::path& session_folder, const TurnReview& review);
// `file` ("…/turns/{id}.json") written compactly through "{id}.json.tmp";
// "Invalid checkpoint metadata path" when it names no file in a folder.
Status write_checkpoint_turn_file(const std::filesystem::path& file, const std::string& cwd, const std::string& repo,
                                  const RecordedTurn& turn);

// The working folder made canonical, as the review records it.
Result<std::string> canonical_cwd(std::string_view cwd);

// The session's review when it belongs to this working folder.
Result<std::optional<TurnReview>> load_turn_review(const std::filesystem::path& root, std::string_view session_id,
                                                   std::string_view cwd);
// The latest finished turn with both snapshots, else why there is none.
Result<RecordedTurn> latest_complete_turn(const TurnReview& review);

struct SessionReview {
  std::filesystem::path folder;
  TurnReview review;
};
// Other sessions with an active turn in `folder`, inside it or around it.
Result<std::vector<SessionReview>> overlapping_active_turns(const std::filesystem::path& root,
                                                            std::string_view session_id, std::string_view folder);

// Takes the session's lock and, briefly, the store-wide one itself: call it
// holding neither. The other operations here expect the caller to hold the
// session's lock.
Status begin_turn(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                  std::string_view turn_id);
Status finish_turn(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                   std::string_view turn_id);
// True when the recorder is in charge of this session and folder; the paths
// then join the active turn's edited set (bad paths skipped).
Result<bool> record_edited_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                                 const std::vector<std::string>& paths);

// Adds every text of the list to the set.
void extend_text_set(std::set<std::string>& set, std::vector<std::string>&& texts);

}  // namespace orvex::checkpoint
