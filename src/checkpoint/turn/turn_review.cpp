/*
 * Answers status, diff, keep and undo from the two snapshots of a session's latest finished turn,
 * and turns to the file-copy review when no turn review exists for the folder. The turn's files
 * come from comparing those snapshots, less the dismissed ones, which were kept, undone or settled
 * by a moved HEAD. Reading the status can therefore write to the review, so undo loads it again
 * afterward and ends by dismissing files the way keep does.
 */
#include "checkpoint/turn/turn_review.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "checkpoint/turn/file_copy_review.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "common/utf8.h"
#include "session_store/session_store.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnsafeUndo =
    "Cannot safely undo this turn: the workspace was shared, the branch moved, or a recorded file changed afterward";

// Empty when HEAD names no commit or git fails. It then equals the empty head of a turn begun
// before the first commit, and turn_status treats the branch as unmoved.
std::optional<std::string> current_head(const fs::path& folder) {
  auto head = run_checkpoint_git(folder, {"rev-parse", "--verify", "HEAD"});
  if (!head) return std::nullopt;
  return std::string(trim_whitespace(*head));
}

// One commit is compared with the working tree, two with each other. The relative option and "."
// confine the result to the folder and name paths from it, and -z keeps unusual names unquoted.
std::vector<std::string> name_only_args(std::vector<std::string> commits) {
  std::vector<std::string> args = {"diff", "--relative", "--no-ext-diff", "--no-textconv",
                                   "--no-renames", "--name-only", "-z"};
  args.insert(args.end(), commits.begin(), commits.end());
  args.insert(args.end(), {"--", "."});
  return args;
}

std::unordered_set<std::string> as_hash_set(std::set<std::string> texts) {
  return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

// A final newline adds no empty line, and one carriage return is cut from each line: "a\r\nb\n"
// gives "a" and "b".
std::vector<std::string> output_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The repository a review or turn record names. A file that does not parse
// names none: forget must still clear a session whose records are damaged.
template <class T>
Result<std::optional<std::string>> recorded_repo(const fs::path& file) {
  auto text = TRY(read_file_if_exists(file));
  if (!text) return std::optional<std::string>();
  auto record = json::from_json<T>(*text);
  if (!record) return std::optional<std::string>();
  return std::optional<std::string>(record->repo);
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// True when a path can leave the review: HEAD already holds the turn's result, or nothing is
// pending for it in the working tree. If a turn edits a.txt and b.txt and only a.txt is committed,
// a.txt is missing from changed_since and gives true, while b.txt is in both sets and gives false.
// The empty tests are only shortcuts.
bool keep_changed_path(const std::set<std::string>& dismissed, const std::unordered_set<std::string>& changed_since,
                       const std::unordered_set<std::string>& uncommitted, const std::string& path) {
  if (dismissed.count(path)) return false;
  if (changed_since.empty() || !changed_since.count(path)) return true;
  if (uncommitted.empty() || !uncommitted.count(path)) return true;
  return false;
}

Result<std::vector<std::string>> dismissal_candidates(const fs::path& folder, const RecordedTurn& turn,
                                                      const std::vector<TurnFileChange>& files,
                                                      const std::optional<std::string>& head) {
  std::vector<std::string> candidates;
  // Only a moved HEAD can settle files. A turn recorded without a head counts as moved once any
  // commit exists.
  if (!head || (turn.head && *turn.head == *head)) return candidates;
  // With every file already dismissed, the three git runs below could add nothing.
  bool all_dismissed = std::all_of(files.begin(), files.end(),
                                   [&](const TurnFileChange& f) { return turn.dismissed.count(f.path) > 0; });
  if (files.empty() || all_dismissed) return candidates;
  if (!turn.after) return make_error("Missing turn result");
  auto changed_since = as_hash_set(TRY(run_checkpoint_git_list(folder, name_only_args({*turn.after, "HEAD"}))));
  auto uncommitted = TRY(run_checkpoint_git_list(folder, name_only_args({"HEAD"})));
  // A diff against HEAD does not name untracked files, so a new file the turn left uncommitted
  // would look settled without this list.
  auto untracked = TRY(run_checkpoint_git_list(folder, {"ls-files", "--others", "--exclude-standard", "-z", "--", "."}));
  uncommitted.merge(untracked);
  auto pending = as_hash_set(std::move(uncommitted));
  for (const TurnFileChange& file : files)
    if (keep_changed_path(turn.dismissed, changed_since, pending, file.path)) candidates.push_back(file.path);
  return candidates;
}

// An empty answer means the session has no turn review for this folder; a review without a
// complete turn is an error instead.
Result<std::optional<records::CheckpointFiles>> turn_status(const fs::path& root, std::string_view session_id,
                                                            std::string_view cwd) {
  using Answer = std::optional<records::CheckpointFiles>;
  auto loaded = TRY(load_turn_review(root, session_id, cwd));
  if (!loaded) return Answer();
  TurnReview review = std::move(*loaded);
  RecordedTurn turn = TRY(latest_complete_turn(review));
  const fs::path folder = review.cwd;
  // The branch's head is read beside the turn's diff: two git runs at once.
  auto head_read = std::async(std::launch::async, [&folder] { return current_head(folder); });
  auto listed_files = turn_files(folder, *turn.before, *turn.after);
  std::optional<std::string> head = head_read.get();
  // Unwrapped only after the head has been read, because that other thread borrows `folder`.
  auto files = TRY(std::move(listed_files));
  auto candidates = TRY(dismissal_candidates(folder, turn, files, head));
  // Saved so that the files stay dismissed even if HEAD later moves back.
  if (!candidates.empty()) {
    turn.dismissed.insert(candidates.begin(), candidates.end());
    review.latest = turn;
    TRY_STATUS(turn_review_save(root / std::string(session_id), review));
  }
  // Undo needs a turn no other session shared and a HEAD that is where the turn began. Other
  // sessions are scanned only if both hold, since an overlapping turn running now also bars undo.
  bool undo_allowed = !turn.shared && head == turn.head;
  if (undo_allowed) {
    auto others = TRY(overlapping_active_turns(root, session_id, review.cwd));
    undo_allowed = others.empty();
  }
  std::vector<TurnFileChange> listed;
  // The snapshots of a shared turn also hold other sessions' changes, so only paths reported as
  // edited by this session are listed.
  for (const TurnFileChange& file : files)
    if (!turn.dismissed.count(file.path) && (!turn.shared || turn.edited.count(file.path))) listed.push_back(file);
  // When undo is barred, no file is hashed and the vector is all false. Its positions match those
  // of `listed` either way.
  std::vector<bool> matching = undo_allowed ? files_match_after(folder, listed) : std::vector<bool>(listed.size());
  records::CheckpointFiles result;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const TurnFileChange& file = listed[i];
    records::CheckpointFile entry;
    entry.path = joined_path_text(folder, file.path);
    entry.relative = file.path;
    entry.status = file.status;
    entry.additions = file.additions;
    entry.deletions = file.deletions;
    entry.exact = true;
    entry.undoable = undo_allowed && matching[i];
    result.files.push_back(std::move(entry));
  }
  return Answer(std::move(result));
}

// Handles edits reported for a latest turn whose snapshots show no change. It looks back for an
// earlier turn whose before snapshot makes a reported path differ and stretches the latest turn
// back to it. If T1 wrote a.txt and T2 changed nothing, a report of a.txt after T2 makes T2 start
// at T1's before snapshot.
Status attribute_edited_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                              const std::vector<std::string>& edited) {
  if (edited.empty()) return ok_status();
  auto loaded = TRY(load_turn_review(store.root(), session_id, cwd));
  if (!loaded || loaded->active) return ok_status();
  TurnReview review = std::move(*loaded);
  RecordedTurn latest = TRY(latest_complete_turn(review));
  // Only a turn with no reported edits and no changed files is widened, so a turn that already has
  // something to show is never altered.
  if (!latest.edited.empty()) return ok_status();
  const fs::path folder = review.cwd;
  auto files = TRY(turn_files(folder, *latest.before, *latest.after));
  if (!files.empty()) return ok_status();
  fs::path resolved = TRY(resolve_checkpoint_cwd(cwd));
  std::set<std::string> wanted;
  for (const std::string& path : edited)
    if (auto relative = resolve_edited_path(resolved, review.cwd, path)) wanted.insert(*relative);
  if (wanted.empty()) return ok_status();

  const std::string prefix = checkpoint_ref_prefix(session_id);
  // Newest first, so the closest earlier turn that explains an edit is chosen.
  std::string listing = TRY(run_checkpoint_git(
      folder, {"for-each-ref", "--sort=-committerdate", "--format=%(refname) %(objectname)", prefix}));
  std::vector<std::pair<std::string, std::string>> refs;
  std::set<std::string> names;
  for (const std::string& line : output_lines(listing)) {
    if (auto pair = split_ref_line(line)) {
      names.insert(pair->first);
      refs.push_back(std::move(*pair));
    }
  }
  const fs::path session_folder = store.session_folder(session_id);
  for (const auto& [name, object] : refs) {
    // The suffix "/before" has 7 characters. With a turn id of 4, the name is 11 longer than the
    // prefix, and the cut below takes 11 - 7 = 4 characters.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() <= prefix.size() + 6 || !ends_with(name, "/before"))
      continue;
    std::string turn_id = name.substr(prefix.size(), name.size() - prefix.size() - 7);
    if (turn_id == latest.id) continue;
    std::string after_ref = checkpoint_ref(session_id, turn_id, "after");
    // A turn without an after ref was not finished with a snapshot and cannot serve as a start.
    if (!names.count(after_ref)) continue;
    // Every finished turn leaves its record; one whose record no longer
    // matches its own after snapshot was already widened into a later turn.
    auto record = records::read_record_file<SavedTurn>(session_folder / "turns" / (turn_id + ".json"));
    if (record && *record) {
      auto own_after = std::find_if(refs.begin(), refs.end(), [&](const auto& r) { return r.first == after_ref; });
      // Widening writes the later turn's after commit into the earlier record while the ref keeps
      // the turn's own, so a difference shows that the turn was used before. The find cannot miss,
      // as `names` holds the ref.
      if ((*record)->turn.after != own_after->second) continue;
    }
    // The id was cut from a ref name and becomes a file name below, so it is checked before
    // anything is written.
    TRY_STATUS(session_store::check_store_id(turn_id, "turn"));
    RecordedTurn widened = latest;
    widened.before = object;
    widened.edited = wanted;
    // The widened span may hold changes made by others between the two turns. Marking it shared
    // limits the list to the reported paths and bars undo; the head is cleared because no single
    // starting commit describes the span.
    widened.head.reset();
    widened.shared = true;
    auto widened_files = TRY(turn_files(folder, *widened.before, *widened.after));
    bool holds_edit = std::any_of(widened_files.begin(), widened_files.end(),
                                  [&](const TurnFileChange& f) { return wanted.count(f.path) > 0; });
    // This span does not explain any reported path, so the next older turn is tried.
    if (!holds_edit) continue;
    // Both turn files get the same span, each under its own id, before the review points to it.
    RecordedTurn earlier = widened;
    earlier.id = turn_id;
    TRY_STATUS(write_checkpoint_turn_file(session_folder / "turns" / (turn_id + ".json"), review.cwd, review.repo,
                                          earlier));
    TRY_STATUS(write_checkpoint_turn_file(session_folder / "turns" / (latest.id + ".json"), review.cwd, review.repo,
                                          widened));
    review.latest = widened;
    return turn_review_save(session_folder, review);
  }
  return ok_status();
}

Result<std::optional<records::CheckpointFiles>> keep_turn_files(const fs::path& root, std::string_view session_id,
                                                                std::string_view cwd,
                                                                const std::optional<std::string>& relative) {
  auto loaded = TRY(load_turn_review(root, session_id, cwd));
  if (!loaded) return std::optional<records::CheckpointFiles>();
  TurnReview review = std::move(*loaded);
  RecordedTurn turn = TRY(latest_complete_turn(review));
  if (relative) {
    // Only the form of the path is checked; dismissing one that the turn did not change leaves the
    // list as it was.
    turn.dismissed.insert(TRY(validate_checkpoint_path(*relative)));
  } else {
    for (const TurnFileChange& file : TRY(turn_files(review.cwd, *turn.before, *turn.after)))
      turn.dismissed.insert(file.path);
  }
  review.latest = turn;
  TRY_STATUS(turn_review_save(root / std::string(session_id), review));
  // Answered from the saved review, so the caller gets the files that remain.
  return turn_status(root, session_id, cwd);
}

// Collects every repository the session's readable records name, deletes the session's refs in
// each, and removes the session folder last. The folder is what names the repositories, so if git
// fails it is still there for another try.
Status forget_checkpoints(CheckpointStore& store, std::string_view session_id) {
  const fs::path folder = store.session_folder(session_id);
  std::set<std::string> repos;
  if (auto repo = TRY(recorded_repo<TurnReview>(folder / "turn-review.json"))) repos.insert(*repo);
  std::error_code ec;
  const fs::path turns = folder / "turns";
  if (fs::is_directory(turns, ec)) {
    fs::directory_iterator it(turns, ec), end;
    if (ec) return make_error(path_error_text(path_text(turns), ec));
    for (; it != end; it.increment(ec)) {
      if (ec) return make_error(path_error_text(path_text(turns), ec));
      // A leftover temporary file from an interrupted write is not a turn record.
      if (ends_with(it->path().native(), ".tmp")) continue;
      if (auto repo = TRY(recorded_repo<SavedTurn>(it->path()))) repos.insert(*repo);
    }
    if (ec) return make_error(path_error_text(path_text(turns), ec));
  }
  const std::string prefix = checkpoint_ref_prefix(session_id);
  for (const std::string& repo : repos) {
    // A repository that is no longer on disk has no refs to delete and must not keep the session
    // from being forgotten.
    if (repo.empty() || !fs::is_directory(repo, ec)) continue;
    std::string listing = TRY(run_checkpoint_git(repo, {"for-each-ref", "--format=%(refname)", prefix}));
    // The prefix is tested again before each deletion. It ends in a slash, so session "s1" cannot
    // reach the refs of "s10".
    for (const std::string& ref : output_lines(listing))
      if (ref.compare(0, prefix.size(), prefix) == 0) TRY(run_checkpoint_git(repo, {"update-ref", "-d", ref}));
  }
  if (fs::exists(fs::symlink_status(folder, ec))) return remove_tree(folder);
  return ok_status();
}

Result<records::CheckpointFiles> checkpoint_status_command(CheckpointStore& store, std::string_view session_id,
                                                           std::string_view cwd,
                                                           const std::optional<std::vector<std::string>>& edited) {
  // Attribution comes first because it may widen the latest turn, and the status should already
  // show that.
  if (edited) TRY_STATUS(attribute_edited_paths(store, session_id, cwd, *edited));
  auto status = TRY(turn_status(store.root(), session_id, cwd));
  if (status) return std::move(*status);
  return file_copy_status(store, session_id, cwd);
}

Result<records::CheckpointFileDiff> checkpoint_file_diff(CheckpointStore& store, std::string_view session_id,
                                                         std::string_view cwd, std::string_view relative) {
  auto review = TRY(load_turn_review(store.root(), session_id, cwd));
  if (!review) return file_copy_diff(store, session_id, cwd, relative);
  RecordedTurn turn = TRY(latest_complete_turn(*review));
  std::string path = TRY(validate_checkpoint_path(relative));
  const fs::path folder = review->cwd;
  // Looked up in the turn's whole list, so a dismissed file can still be opened.
  auto files = TRY(turn_files(folder, *turn.before, *turn.after));
  auto file = std::find_if(files.begin(), files.end(), [&](const TurnFileChange& f) { return f.path == path; });
  if (file == files.end()) return make_error("This file did not change during the recorded turn");
  // An added file has no before side and a deleted one no after side; the missing side is shown as
  // empty text.
  BlobContent before = TRY(read_checkpoint_blob(folder, file->before));
  BlobContent after = TRY(read_checkpoint_blob(folder, file->after));
  records::CheckpointFileDiff diff;
  diff.path = joined_path_text(folder, path);
  diff.relative = path;
  diff.status = file->status;
  set_diff_sides(diff, before.bytes, after.bytes,
                 before.kind == BlobContent::Kind::too_large || after.kind == BlobContent::Kind::too_large);
  return diff;
}

// Restores one file or all listed ones to the turn's before snapshot. The status decides what may
// be undone, the files are checked again, and only then does the first write happen.
Result<records::CheckpointFiles> checkpoint_undo(CheckpointStore& store, std::string_view session_id,
                                                 std::string_view cwd, const std::optional<std::string>& relative) {
  auto review = TRY(load_turn_review(store.root(), session_id, cwd));
  if (!review) return file_copy_undo(store, session_id, cwd, relative);
  auto status = TRY(turn_status(store.root(), session_id, cwd));
  std::optional<std::string> path;
  if (relative) path = TRY(validate_checkpoint_path(*relative));
  std::set<std::string> selected;
  for (const records::CheckpointFile& entry : status ? status->files : std::vector<records::CheckpointFile>{}) {
    if (path && entry.relative != *path) continue;
    // One entry that cannot be undone stops the call before any file is touched. With a path
    // given, only that entry is judged.
    if (!entry.undoable) return make_error(kUnsafeUndo);
    selected.insert(entry.relative);
  }
  // The status may have dismissed files: read the review as it is now.
  auto current = TRY(load_turn_review(store.root(), session_id, cwd));
  if (!current) return file_copy_undo(store, session_id, cwd, relative);
  RecordedTurn turn = TRY(latest_complete_turn(*current));
  const fs::path folder = current->cwd;
  std::vector<TurnFileChange> files;
  for (TurnFileChange& file : TRY(turn_files(folder, *turn.before, *turn.after)))
    if (selected.count(file.path)) files.push_back(std::move(file));
  // Files may have changed since the status was read, so they are compared with the after snapshot
  // again right before writing.
  for (bool matches : files_match_after(folder, files))
    if (!matches) return make_error("Cannot safely undo: a recorded file changed after the checkpoint");
  for (const TurnFileChange& file : files) {
    // Without a before side the turn created the file, so undoing means removing it. A file that
    // is already gone is no error.
    if (!file.before) {
      std::error_code ec;
      fs::remove(folder / file.path, ec);
      if (ec) return make_error(path_error_text(joined_path_text(folder, file.path), ec));
      continue;
    }
    // Only the working tree is written, so the user's index keeps what was staged. A file the turn
    // deleted comes back the same way.
    TRY(run_checkpoint_git(folder, {"restore", "--source", *turn.before, "--worktree", "--", file.path}));
  }
  // The snapshots still differ after a restore, so the undone files would stay listed unless
  // dismissed. Without a path, all of the turn's files are dismissed.
  auto kept = TRY(keep_turn_files(store.root(), session_id, cwd, path));
  return kept ? std::move(*kept) : records::CheckpointFiles{};
}

}  // namespace orvex::checkpoint
