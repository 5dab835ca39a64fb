/*
 * Records what a session's files held before and after its edits, as copies on disk described by
 * one manifest. ensure_checkpoint must run first; it makes the manifest and the copies of files
 * already changed. prepare_paths then stores a path's content before an edit, and capture_paths
 * stores it afterwards and counts lines between the two. Both of these load the manifest, change
 * it in memory and save it at the end, so the caller must hold the session lock around the call.
 * When the session has turn records they leave the manifest alone.
 */
#include "checkpoint/checkpoint_recording.h"

#include <charconv>
#include <system_error>

#include "checkpoint/turn/turn_recorder.h"
#include "common/text.h"
#include "git/git_file_diff.h"
#include "git/git_runner.h"
#include "git/git_status.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

// A signed decimal with an optional sign; a lone sign is not a number.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts a minus sign itself, so without this check "+-5" would be read as -5. The
  // "-" that git prints in place of counts for binary files also ends here, once its sign is
  // stripped.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Line counts between the baseline and the after copy, or nothing.
std::optional<records::ChangeStats> copy_line_counts(const fs::path& session_folder, const std::string& relative,
                                                     SnapshotState baseline, SnapshotState after) {
  auto before_copy = snapshot_path(session_folder / "files", relative);
  auto after_copy = snapshot_path(session_folder / "after", relative);
  if (!before_copy || !after_copy) return std::nullopt;
  git::DirectGitRun run;
  run.args = {"diff", "--no-index", "--no-ext-diff", "--numstat", "--", path_text(*before_copy),
              path_text(*after_copy)};
  auto outcome = git::run_git_direct(run);
  // With --no-index, git exits with 1 when the files differ and 0 when they are equal, so both are
  // good outcomes. Equal files print no line, and the missing tab below then gives no counts.
  if (!outcome || outcome->timed_out || outcome->code < 0 || outcome->code > 1) return std::nullopt;
  std::string_view out = outcome->out;
  std::string_view line = out.substr(0, out.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  // For "3", tab, "1", tab, name, the tabs are at 1 and 3, so additions are "3" and deletions are
  // the one character from position 2.
  std::size_t second = line.find('\t', tab + 1);
  auto additions = parse_signed(line.substr(0, tab));
  auto deletions = parse_signed(line.substr(tab + 1, second == std::string_view::npos ? line.npos : second - tab - 1));
  if (!additions || !deletions) return std::nullopt;
  std::string status = "modified";
  // The copy of a missing file is an empty file, so git's line alone cannot tell a new file from
  // one that was empty before. The recorded states decide.
  if (baseline == SnapshotState::missing && after == SnapshotState::contents) status = "added";
  else if (baseline == SnapshotState::contents && after == SnapshotState::missing) status = "deleted";
  return records::ChangeStats{status, *additions, *deletions};
}

// A link whose target is gone counts as not existing.
bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

Status checkpoint_manifest_save(const fs::path& session_folder, const Manifest& manifest) {
  std::error_code ec;
  fs::create_directories(session_folder, ec);
  if (ec) return make_error(path_error_text(path_text(session_folder), ec));
  return records::write_manifest(session_folder, manifest);
}

Status ensure_checkpoint(CheckpointStore& store, std::string_view session_id, std::string_view cwd) {
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  fs::path folder = store.session_folder(session_id);
  auto existing = TRY(records::read_manifest(folder));
  if (existing) {
    // The same folder keeps its first baseline, since taking it again would record the session's
    // own edits as the starting point. A manifest for another folder is removed with its copies
    // before a new one is begun.
    if (same_working_folder(existing->cwd, cwd)) return ok_status();
    (void)remove_tree(folder);
  }
  std::error_code ec;
  fs::create_directories(folder / "files", ec);
  if (ec) return make_error(path_error_text(path_text(folder / "files"), ec));

  Manifest manifest;
  manifest.cwd = path_text(root);
  // Just files that differ from HEAD need copies at this point; for the rest, HEAD itself can
  // serve as the baseline, as restore_to_baseline does. Paths that fail validation are skipped and
  // do not use up the entry limit.
  for (const records::GitDiffFile& change : git::read_git_status(path_text(root), false).files) {
    if (manifest.files.size() >= kMaxEnsureEntries) break;
    auto relative = git::validate_repo_relative_path(path_text(root), change.relative);
    if (!relative) continue;
    if (tracked_in_head(root, *relative)) manifest.tracked.insert(*relative);
    // A copy that fails ends the call before the manifest is saved, so no manifest lists an
    // incomplete baseline.
    SnapshotState state = TRY(snapshot_file(folder / "files", root, *relative));
    manifest.files[*relative] = state;
  }
  return checkpoint_manifest_save(folder, manifest);
}

Status prepare_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                     const std::vector<std::string>& paths) {
  auto review = TRY(load_turn_review(store.root(), session_id, cwd));
  if (review || paths.empty()) return ok_status();
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  auto loaded = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!loaded) return ok_status();
  Manifest manifest = std::move(*loaded);
  const fs::path folder = store.session_folder(session_id);
  bool changed = false;
  for (const std::string& text : paths) {
    auto normalized = normalize_checkpoint_path(root, text);
    if (!normalized) continue;
    const std::string& path = *normalized;
    bool touched = manifest.touched.count(path) > 0;
    bool prepared = manifest.prepared.count(path) > 0;
    // A later edit of a file this session has already edited. The first baseline stays, and the
    // file is compared with the last captured copy: after a capture of "b", finding "b" is fine,
    // while "c" means somebody else wrote to it and marks it diverged.
    if (touched && prepared) {
      if (!matches_after(folder, root, manifest.after, path) && manifest.diverged.insert(path).second) changed = true;
      continue;
    }
    // Prepared but not yet captured: the baseline is already the content before the edit, and
    // another copy could pick up a half-finished one.
    if (prepared) continue;
    // Touched without a prepare means the old records have no known pre-edit state, so they are
    // dropped and the present content becomes the baseline.
    if (touched) {
      forget_path(manifest, path);
      changed = true;
    }
    // This replaces a copy made by ensure_checkpoint, so changes made between the start and this
    // edit are not counted as the session's.
    SnapshotState state = TRY(snapshot_file(folder / "files", root, path));
    auto previous = manifest.files.find(path);
    if (previous == manifest.files.end() || previous->second != state) changed = true;
    manifest.files[path] = state;
    if (manifest.prepared.insert(path).second) changed = true;
    if (tracked_in_head(root, path) && manifest.tracked.insert(path).second) changed = true;
  }
  if (!changed) return ok_status();
  return checkpoint_manifest_save(folder, manifest);
}

Status capture_paths(CheckpointStore& store, std::string_view session_id, std::string_view cwd,
                     const std::vector<std::string>& paths) {
  // True means the turn recorder took the paths, and storing them here too would record one edit
  // twice.
  bool recorder = TRY(record_edited_paths(store, session_id, cwd, paths));
  if (recorder || paths.empty()) return ok_status();
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  auto loaded = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!loaded) return ok_status();
  Manifest manifest = std::move(*loaded);
  const fs::path folder = store.session_folder(session_id);
  bool any = false;
  for (const std::string& text : paths) {
    // Tested before each path, so once 500 paths are touched the rest of the list is left out,
    // including paths already recorded.
    if (manifest.touched.size() >= kMaxTouchedPaths) break;
    auto normalized = normalize_checkpoint_path(root, text);
    if (!normalized) continue;
    const std::string& path = *normalized;
    any = true;
    manifest.touched.insert(path);
    bool in_head = tracked_in_head(root, path);
    if (in_head) manifest.tracked.insert(path);
    // A file with no baseline that is neither on disk nor in HEAD gets its baseline now, as
    // missing. If it does exist, its content before the edit can no longer be known, so no
    // baseline is made up for it.
    if (!manifest.files.count(path) && !exists_following_links(root / path) && !in_head)
      manifest.files[path] = TRY(snapshot_file(folder / "files", root, path));
    SnapshotState after = TRY(snapshot_file(folder / "after", root, path));
    manifest.after[path] = after;
    // Counting needs a copy on both sides. A path without a baseline or with a skipped side keeps
    // its after state but gets no new counts.
    auto baseline = manifest.files.find(path);
    if (baseline == manifest.files.end() || baseline->second == SnapshotState::skipped ||
        after == SnapshotState::skipped)
      continue;
    if (auto stats = copy_line_counts(folder, path, baseline->second, after)) manifest.stats[path] = *stats;
  }
  if (!any) return ok_status();
  return checkpoint_manifest_save(folder, manifest);
}

}  // namespace orvex::checkpoint
