/*
 * Answers a session's review from its file-copy manifest by weighing a path's baseline copy, the
 * copy taken after the session's edits, and what disk and git show now. Status, diff and undo each
 * load the manifest for the session and folder first; without one, status and undo give an empty
 * list and diff gives an error. Undo works from the same entry list as status, so a file is
 * restored only when its entry says undoable.
 */
#include "checkpoint/turn/file_copy_review.h"

#include <map>
#include <system_error>

#include "checkpoint/checkpoint_recording.h"
#include "common/utf8.h"
#include "git/git_file_diff.h"
#include "git/git_status.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

// Links are not followed, so a link to a regular file is not plain; a missing path or a failed
// lookup also gives false.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

std::string change_status(std::string status) { return status == "untracked" ? "added" : status; }

}  // namespace

// The NUL search runs on the raw bytes even when too_large is set, so both flags can be true at
// once; the texts are then left untouched.
void set_diff_sides(records::CheckpointFileDiff& diff, std::string_view original, std::string_view current,
                    bool too_large) {
  diff.binary = original.find('\0') != std::string_view::npos || current.find('\0') != std::string_view::npos;
  diff.too_large = too_large;
  if (diff.binary || diff.too_large) return;
  diff.original = utf8_lossy(original);
  diff.current = utf8_lossy(current);
}

// Gives an entry to a path that was both touched and prepared, that the session left different
// from its baseline, and that still stands changed now.
std::vector<records::CheckpointFile> checkpoint_status(const fs::path& session_folder, const fs::path& root,
                                                       const Manifest& manifest, const std::set<std::string>& claimed) {
  std::map<std::string, records::GitDiffFile> changes;
  for (records::GitDiffFile& change : git::read_git_status(path_text(root), false).files)
    changes.emplace(change.relative, std::move(change));

  std::vector<records::CheckpointFile> entries;
  for (const std::string& path : manifest.touched) {
    if (!manifest.prepared.count(path)) continue;
    auto baseline = manifest.files.find(path);
    auto after = manifest.after.find(path);
    // A session that put the file back as it was has no change to show, whatever git says about
    // the path now.
    if (baseline != manifest.files.end() && after != manifest.after.end() &&
        read_snapshot(session_folder, "files", path, baseline->second) ==
            read_snapshot(session_folder, "after", path, after->second))
      continue;
    auto change = changes.find(path);
    bool listed = change != changes.end();
    // A path missing from git's list still counts when neither the manifest's tracked set nor HEAD
    // holds it, because git cannot then vouch that it is unchanged.
    bool still_changed = listed || (!manifest.tracked.count(path) && !tracked_in_head(root, path));
    if (!still_changed) continue;
    if (baseline != manifest.files.end()) {
      if (baseline->second == SnapshotState::skipped) continue;
      // The session did change the file, but it has since gone back to its baseline content, so
      // nothing is left to review.
      if (read_current_content(root, path) == read_snapshot(session_folder, "files", path, baseline->second)) continue;
    } else if (!listed && !(is_plain_file(root / path) && !tracked_in_head(root, path))) {
      // Without a baseline there is nothing to compare with, so an unlisted path counts only while
      // it is a regular file that HEAD does not hold.
      continue;
    }

    records::CheckpointFile entry;
    entry.relative = path;
    entry.exact = !manifest.diverged.count(path);
    // All three conditions must hold, because a restore overwrites the whole file and would take
    // another session's or a later edit with it.
    entry.undoable = entry.exact && !claimed.count(path) && matches_after(session_folder, root, manifest.after, path);
    // The manifest's own stats win over git's. A diverged file shows its recorded status but not
    // its counts: with 5 additions and 2 deletions recorded, neither number reaches the entry.
    if (auto stats = manifest.stats.find(path); stats != manifest.stats.end()) {
      entry.path = joined_path_text(root, path);
      entry.status = stats->second.status;
      if (entry.exact) {
        entry.additions = stats->second.additions;
        entry.deletions = stats->second.deletions;
      }
    } else if (listed) {
      entry.path = change->second.path;
      entry.relative = change->second.relative;
      entry.status = change_status(change->second.status);
      entry.additions = change->second.additions;
      entry.deletions = change->second.deletions;
    } else {
      std::error_code ec;
      entry.path = joined_path_text(root, path);
      // The link itself is looked at, so a dangling link still counts as present and gives
      // "modified".
      entry.status = fs::exists(fs::symlink_status(root / path, ec)) ? "modified" : "deleted";
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const records::CheckpointFile& a, const records::CheckpointFile& b) { return a.relative < b.relative; });
  return entries;
}

Result<records::CheckpointFiles> file_copy_status(CheckpointStore& store, std::string_view session_id,
                                                  std::string_view cwd) {
  auto manifest = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!manifest) return records::CheckpointFiles{};
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  auto claimed = claimed_by_other_sessions(store.root(), cwd, session_id);
  return records::CheckpointFiles{checkpoint_status(store.session_folder(session_id), root, *manifest, claimed)};
}

// Compares the two stored copies and not the file on disk, so edits made after the session's last
// copy do not show.
Result<records::CheckpointFileDiff> file_copy_diff(CheckpointStore& store, std::string_view session_id,
                                                   std::string_view cwd, std::string_view relative) {
  auto manifest = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!manifest) return make_error("Session changes are no longer available");
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  std::string path = TRY(git::validate_repo_relative_path(path_text(root), relative));
  if (!manifest->touched.count(path) || !manifest->prepared.count(path))
    return make_error("This file was not changed by the session");
  if (manifest->diverged.count(path))
    return make_error("Exact lines are unavailable because the file changed between this session's edits");
  auto baseline = manifest->files.find(path);
  if (baseline == manifest->files.end()) return make_error("Session baseline is unavailable");
  auto after = manifest->after.find(path);
  if (after == manifest->after.end()) return make_error("Session result is unavailable");

  const fs::path folder = store.session_folder(session_id);
  FileContent original = read_snapshot(folder, "files", path, baseline->second);
  FileContent current = read_snapshot(folder, "after", path, after->second);
  records::CheckpointFileDiff diff;
  diff.path = joined_path_text(root, path);
  diff.relative = path;
  auto stats = manifest->stats.find(path);
  diff.status = stats == manifest->stats.end() ? "modified" : stats->second.status;
  // A skipped copy on either side is reported as too large; otherwise its side could pass for a
  // genuinely empty file.
  set_diff_sides(diff, original.bytes, current.bytes,
                 baseline->second == SnapshotState::skipped || after->second == SnapshotState::skipped);
  return diff;
}

Result<records::CheckpointFiles> file_copy_undo(CheckpointStore& store, std::string_view session_id,
                                                std::string_view cwd, const std::optional<std::string>& relative) {
  auto loaded = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!loaded) return records::CheckpointFiles{};
  Manifest manifest = std::move(*loaded);
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  const fs::path folder = store.session_folder(session_id);
  auto entries = checkpoint_status(folder, root, manifest, claimed_by_other_sessions(store.root(), cwd, session_id));

  if (relative) {
    std::string path = TRY(git::validate_repo_relative_path(path_text(root), *relative));
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const records::CheckpointFile& e) { return e.relative == path; });
    // A path that no longer stands changed needs no undo, so the answer is the current status and
    // not an error.
    if (entry == entries.end()) return file_copy_status(store, session_id, cwd);
    if (!entry->undoable) return make_error("Cannot safely undo " + path + ": it changed outside this session");
    // The restore comes before the path is forgotten: it needs the baseline entry, and if it fails
    // the saved manifest still knows the file.
    TRY_STATUS(restore_to_baseline(folder, root, manifest.files, path));
    forget_path(manifest, path);
    TRY_STATUS(checkpoint_manifest_save(folder, manifest));
    return file_copy_status(store, session_id, cwd);
  }

  // The whole list is checked before the first write. With three entries of which only the last is
  // not undoable, no file is restored.
  for (const records::CheckpointFile& entry : entries)
    if (!entry.undoable) return make_error("Cannot safely undo all: one or more files changed outside this session");
  // A failed restore returns here, before the session folder is removed, so the baseline copies
  // are still there for another try.
  for (const records::CheckpointFile& entry : entries)
    TRY_STATUS(restore_to_baseline(folder, root, manifest.files, entry.relative));
  (void)remove_tree(folder);
  return records::CheckpointFiles{};
}

}  // namespace orvex::checkpoint
