/*
 * Brackets an agent turn with two workspace snapshots and keeps the running and the latest
 * finished turn in one review file per session. begin_turn makes the turn active and takes or
 * inherits its before snapshot, record_edited_paths adds paths while it runs, and finish_turn
 * takes the after snapshot and moves the turn from active to latest. A snapshot failure is saved
 * in the turn as well as returned, so latest_complete_turn can later say why there is nothing to
 * review. Another session's begin may set the shared flag in this file, so begin_turn reads it
 * again before its last write.
 */
#include "checkpoint/turn/turn_recorder.h"

#include <system_error>

#include "checkpoint/checkpoint_recording.h"
#include "checkpoint/turn/checkpoint_git.h"
#include "common/text.h"
#include "common/utf8.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

// forget_checkpoints in turn_review.cpp spells this name out itself, so a rename must change both
// places.
constexpr const char* kReviewFile = "turn-review.json";

Status write_record_in_folder(const fs::path& file, const auto& record) {
  // A bare "a.json" has no parent and "turns/" has no file name, so both are refused; the last
  // test catches a path that is its own parent.
  if (!file.has_parent_path() || !file.has_filename() || file.parent_path() == file)
    return make_error("Invalid checkpoint metadata path");
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return make_error(path_error_text(path_text(file.parent_path()), ec));
  return records::write_record_file(file, record);
}

// Tested both ways round so that argument order does not matter: "/repo" and "/repo/src" overlap
// whichever comes first.
bool folders_overlap(std::string_view a, std::string_view b) {
  return relative_below(a, b).has_value() || relative_below(b, a).has_value();
}

}  // namespace

void extend_text_set(std::set<std::string>& set, std::vector<std::string>&& texts) {
  for (std::string& text : texts) set.insert(std::move(text));
}

Result<std::optional<TurnReview>> turn_review_read(const fs::path& session_folder) {
  return records::read_record_file<TurnReview>(session_folder / kReviewFile);
}

Status turn_review_save(const fs::path& session_folder, const TurnReview& review) {
  return write_record_in_folder(session_folder / kReviewFile, review);
}

Status write_checkpoint_turn_file(const fs::path& file, const std::string& cwd, const std::string& repo,
                                  const RecordedTurn& turn) {
  return write_record_in_folder(file, SavedTurn{cwd, repo, turn});
}

// The folder must exist. Links are resolved, so two spellings of one folder give the same text and
// can be compared as strings.
Result<std::string> canonical_cwd(std::string_view cwd) {
  fs::path resolved = TRY(resolve_checkpoint_cwd(cwd));
  std::error_code ec;
  fs::path canonical = fs::canonical(resolved, ec);
  if (ec) return make_error(path_error_text(path_text(resolved), ec));
  return path_text(canonical);
}

// A review that belongs to another folder gives the same empty answer as no review, which is what
// sends the review commands to the file-copy checkpoint.
Result<std::optional<TurnReview>> load_turn_review(const fs::path& root, std::string_view session_id,
                                                   std::string_view cwd) {
  auto review = TRY(turn_review_read(root / std::string(session_id)));
  if (!review) return review;
  std::string folder = TRY(canonical_cwd(cwd));
  if (review->cwd != folder) return std::optional<TurnReview>();
  return review;
}

// An active turn hides the latest one even if that is complete. On success both snapshots are set,
// so callers dereference before and after without a test.
Result<RecordedTurn> latest_complete_turn(const TurnReview& review) {
  if (review.active) {
    if (review.active->error) return make_error("Could not record workspace changes: " + *review.active->error);
    return make_error("The turn ended without a final workspace checkpoint");
  }
  if (!review.latest) return make_error("No recorded turn is available");
  if (review.latest->error) return make_error("Could not record workspace changes: " + *review.latest->error);
  if (!review.latest->before || !review.latest->after) return make_error("The turn's workspace checkpoints are incomplete");
  return *review.latest;
}

Result<std::vector<SessionReview>> overlapping_active_turns(const fs::path& root, std::string_view session_id,
                                                            std::string_view folder) {
  std::vector<SessionReview> found;
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  if (ec) return make_error(path_error_text(path_text(root), ec));
  for (; it != end; it.increment(ec)) {
    // Reports a failed step to the next entry. A failed increment can also leave the iterator at
    // its end, which is why the error is tested once more after the loop.
    if (ec) return make_error(path_error_text(path_text(root), ec));
    if (it->path().filename() == session_id || !it->is_directory(ec)) continue;
    // One unreadable review fails the whole scan, since a turn that might overlap must not pass
    // unnoticed.
    auto review = TRY(turn_review_read(it->path()));
    if (!review || !review->active) continue;
    if (folders_overlap(folder, review->cwd)) found.push_back({it->path(), std::move(*review)});
  }
  if (ec) return make_error(path_error_text(path_text(root), ec));
  return found;
}

Status finish_turn(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                   std::string_view turn_id) {
  auto loaded = TRY(load_turn_review(store.root(), session_id, cwd));
  // Closing a turn that is not the active one succeeds and changes nothing, so a late or repeated
  // call does no harm.
  if (!loaded || !loaded->active || loaded->active->id != turn_id) return ok_status();
  TurnReview review = std::move(*loaded);
  RecordedTurn turn = std::move(*review.active);
  // A turn that never got its before snapshot has nothing to compare with; it is closed with the
  // error it already carries.
  if (turn.before) {
    auto after = snapshot_workspace(review.cwd, checkpoint_ref(session_id, turn.id, "after"));
    if (after) turn.after = std::move(*after);
    else turn.error = after.error();
  }
  fs::path folder = store.session_folder(session_id);
  // The turn's own file is written while the review still holds the turn as active, so if this
  // write fails the turn can be finished again.
  TRY_STATUS(write_checkpoint_turn_file(folder / "turns" / (turn.id + ".json"), review.cwd, review.repo, turn));
  review.active.reset();
  review.latest = turn;
  TRY_STATUS(turn_review_save(folder, review));
  if (turn.error) return make_error(*turn.error);
  return ok_status();
}

// A turn starts in three steps: under the session's lock the running turn
// (if any) is finished and the new one recorded as active; under the
// store-wide lock, briefly, overlapping turns of other sessions are marked
// shared; under the session's lock again the before snapshot is taken. No
// snapshot ever runs under the store-wide lock.
Status begin_turn(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                  std::string_view turn_id) {
  const fs::path folder = store.session_folder(session_id);
  std::string canonical = TRY(canonical_cwd(cwd));
  // A failure is not returned here: it leads either to the file-copy handover or into the turn's
  // error below.
  auto top = run_checkpoint_git(canonical, {"rev-parse", "--show-toplevel"});

  RecordedTurn turn;
  turn.id = std::string(turn_id);
  bool continued = false;
  bool handed_over = false;
  TRY_STATUS(store.session_locked(session_id, [&]() -> Status {
    // Matching git's English message works because these runs use the C locale. A session that
    // already has a review stays with the recorder and gets the failure as its turn's error.
    if (!top && top.error().find("not a git repository") != std::string::npos) {
      auto existing = TRY(turn_review_read(folder));
      if (!existing) {
        handed_over = true;
        return ensure_checkpoint(store, session_id, cwd);
      }
    }
    auto read = TRY(turn_review_read(folder));
    TurnReview review;
    if (read && read->cwd == canonical) review = std::move(*read);
    else review.cwd = canonical;
    // The running turn is closed and the new one takes over its before snapshot, so the review
    // spans both: if the first began at commit S1, the second is also compared from S1. An active
    // turn with an error or no snapshot is simply replaced.
    if (review.active && review.active->before && !review.active->error) {
      TRY_STATUS(finish_turn(store, session_id, cwd, review.active->id));
      // finish_turn changed the file and not this copy, so the review has to be read again.
      auto again = TRY(turn_review_read(folder));
      if (!again) return make_error("Missing continued turn review");
      review = std::move(*again);
      if (review.latest) {
        turn.before = review.latest->before;
        turn.head = review.latest->head;
        turn.shared = review.latest->shared;
        turn.edited = review.latest->edited;
        continued = true;
      }
    } else {
      // A repository without commits has no HEAD to verify; head then stays empty, which is not an
      // error.
      auto head = run_checkpoint_git(canonical, {"rev-parse", "--verify", "HEAD"});
      if (head) turn.head = std::string(trim_whitespace(*head));
    }
    // Saved as active before other sessions are scanned: of two turns starting together, the one
    // that scans later finds the other and marks both shared.
    review.active = turn;
    return turn_review_save(folder, review);
  }));
  if (handed_over) return ok_status();
  const std::optional<std::string> inherited_before = turn.before;

  std::optional<std::string> repo;
  if (top) {
    if (auto error = utf8_error_text(*top)) {
      turn.error = *error;
    } else {
      // Only line ends are removed, because a folder name may itself end in a space.
      repo = *top;
      while (!repo->empty() && (repo->back() == '\n' || repo->back() == '\r')) repo->pop_back();
    }
  } else {
    turn.error = top.error();
  }

  if (!turn.error) {
    TRY_STATUS(store.locked([&]() -> Status {
      auto others = overlapping_active_turns(store.root(), session_id, canonical);
      if (!others) {
        // Kept in the turn while the step reports success, so that the last step still runs and
        // writes the error into the review.
        turn.error = others.error();
        return ok_status();
      }
      for (SessionReview& other : *others) {
        turn.shared = true;
        other.review.active->shared = true;
        if (Status saved = turn_review_save(other.folder, other.review); !saved) {
          turn.error = saved.error();
          break;
        }
      }
      return ok_status();
    }));
  }

  return store.session_locked(session_id, [&]() -> Status {
    // Read again: between the steps other sessions may have marked this
    // turn shared and edits may have joined it.
    auto read = TRY(turn_review_read(folder));
    // The turn may have been finished or replaced while no lock was held; there is then nothing
    // left to snapshot.
    if (!read || read->cwd != canonical || !read->active || read->active->id != turn.id) return ok_status();
    TurnReview review = std::move(*read);
    if (repo) review.repo = *repo;
    RecordedTurn& active = *review.active;
    // Joined with "or", so a mark that another session set between the steps is not lost.
    active.shared = active.shared || turn.shared;
    active.error = turn.error;
    if (!active.error) {
      std::string ref = checkpoint_ref(session_id, active.id, "before");
      // The inherited commit only gets a ref under the new turn's id. A fresh snapshot would
      // already contain the earlier turn's edits and hide them from the review.
      if (continued && inherited_before) {
        auto moved = run_checkpoint_git(canonical, {"update-ref", ref, *inherited_before});
        if (!moved) active.error = moved.error();
      } else {
        auto before = snapshot_workspace(canonical, ref);
        if (before) active.before = std::move(*before);
        else active.error = before.error();
      }
    }
    TRY_STATUS(turn_review_save(folder, review));
    if (active.error) return make_error(*active.error);
    return ok_status();
  });
}

Result<bool> record_edited_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                                 const std::vector<std::string>& paths) {
  auto review = TRY(load_turn_review(store.root(), session_id, cwd));
  if (!review) return false;
  // Without an active turn the paths are dropped, but the answer stays true because the review
  // exists for this folder.
  if (!review->active) return true;
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  bool added = false;
  for (const std::string& path : paths) {
    auto relative = resolve_edited_path(root, review->cwd, path);
    // A path may be given under the folder as the caller spells it or under its canonical form.
    // The file is rewritten only if the set grew.
    if (relative && review->active->edited.insert(*relative).second) added = true;
  }
  if (added) TRY_STATUS(turn_review_save(store.session_folder(session_id), *review));
  return true;
}

}  // namespace orvex::checkpoint
