/*
 * Settles a recorded checkpoint, either by accepting changes where they are or by copying a
 * worker's changes into another checkout. Accepting goes to the turn records first and falls back
 * to the file-copy manifest. Copying starts with plan_integration, which compares three contents
 * of a file: the baseline in "files", the copy in "after" and what the worker folder holds now.
 * apply_checkpoint then compares the planned paths with the target and writes after that whole
 * pass has succeeded. cleanup_check uses the same plan without writing, so both agree on what is
 * still to be integrated.
 */
#include "checkpoint/checkpoint_integration.h"

#include <set>

#include "checkpoint/checkpoint_recording.h"
#include "checkpoint/turn/file_copy_review.h"
#include "checkpoint/turn/turn_review.h"
#include "git/git_file_diff.h"
#include "git/git_status.h"
#include "worktrees/path_rules.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

std::string kept_message(const std::string& path, std::string_view reason) {
  return "Cannot safely integrate " + path + ": " + std::string(reason) + " The worker worktree was kept.";
}

}  // namespace

Result<records::CheckpointFiles> keep_checkpoint(CheckpointStore& store, std::string_view session_id,
                                                 std::string_view cwd, const std::optional<std::string>& relative) {
  // A session with turn records is answered here, and its file-copy manifest is then neither read
  // nor changed.
  auto turn = TRY(keep_turn_files(store.root(), session_id, cwd, relative));
  if (turn) return std::move(*turn);
  auto loaded = TRY(load_manifest_for(store.root(), session_id, cwd));
  if (!loaded) return records::CheckpointFiles{};
  fs::path root = TRY(resolve_checkpoint_cwd(cwd));
  const fs::path folder = store.session_folder(session_id);
  // With no path the whole session folder goes, manifest and copies together, so a later ensure
  // starts from a fresh baseline.
  if (!relative) {
    (void)remove_tree(folder);
    return records::CheckpointFiles{};
  }
  std::string path = TRY(git::validate_repo_relative_path(path_text(root), *relative));
  Manifest manifest = std::move(*loaded);
  // Dropping the records is what accepts the change: the file itself is not touched, and a later
  // prepare takes its present content as the new baseline.
  forget_path(manifest, path);
  TRY_STATUS(checkpoint_manifest_save(folder, manifest));
  return file_copy_status(store, session_id, cwd);
}

Result<std::vector<std::string>> plan_integration(const fs::path& session_folder, const fs::path& worker_root,
                                                  const Manifest& manifest) {
  // prepare_paths marks a path diverged when it no longer matched the last captured copy before a
  // further edit. One such path stops the whole plan, since its content mixes edits from two
  // sources.
  if (!manifest.diverged.empty()) {
    std::string joined;
    for (const std::string& path : manifest.diverged) joined += (joined.empty() ? "" : ", ") + path;
    return make_error("Cannot safely integrate files that changed outside the worker: " + joined);
  }
  // Git's own change list is checked against the manifest, so a change made without being
  // recorded, for example by a shell command, is reported instead of being left behind.
  std::set<std::string> changed;
  for (const records::GitDiffFile& change : git::read_git_status(path_text(worker_root), false).files)
    changed.insert(change.relative);
  for (const std::string& path : changed)
    if (!manifest.files.count(path)) return make_error(kept_message(path, "its change was not captured for this worker."));

  std::vector<std::string> plan;
  for (const auto& [path, state] : manifest.files) {
    if (worktrees::path_has_link(worker_root, path))
      return make_error(kept_message(path, "the worker path contains a symbolic link."));
    if (state == SnapshotState::skipped)
      return make_error(kept_message(path, "this file type or size cannot be checkpointed."));
    FileContent baseline = read_snapshot(session_folder, "files", path, state);
    FileContent current = read_current_content(worker_root, path);
    // Files that were already changed when the checkpoint began have a baseline but no edit by the
    // worker. They may stay as they were, but any difference has an unknown source.
    if (!manifest.touched.count(path)) {
      if (current != baseline) return make_error(kept_message(path, "its change was not attributed to this worker."));
      continue;
    }
    if (!manifest.prepared.count(path)) return make_error(kept_message(path, "its pre-edit state was not captured."));
    auto after = manifest.after.find(path);
    if (after == manifest.after.end()) return make_error("Missing worker snapshot for " + path);
    if (after->second == SnapshotState::skipped)
      return make_error(kept_message(path, "this file type or size cannot be checkpointed."));
    // With baseline "a" and after "b", a worker file holding "b" is planned, one holding "c" is
    // refused here, and if baseline, after and current are all "a" there is nothing to carry over.
    if (current != read_snapshot(session_folder, "after", path, after->second))
      return make_error(kept_message(path, "it changed after the worker checkpoint."));
    if (current != baseline) plan.push_back(path);
  }
  return plan;
}

Result<records::CheckpointApplyResult> apply_checkpoint(CheckpointStore& store, std::string_view session_id,
                                                        std::string_view worker_cwd, std::string_view target_cwd) {
  auto manifest = TRY(load_manifest_for(store.root(), session_id, worker_cwd));
  if (!manifest) return make_error("This worker has no recoverable change checkpoint");
  fs::path worker = TRY(resolve_checkpoint_cwd(worker_cwd));
  fs::path target = TRY(resolve_checkpoint_cwd(target_cwd));
  if (same_working_folder(worker_cwd, target_cwd)) return make_error("An isolated worker cannot be integrated into itself");
  std::string worker_head = TRY(head_commit(worker));
  std::string target_head = TRY(head_commit(target));
  // Unrecorded files are taken to be equal in both checkouts, which holds just while both stand on
  // the same commit.
  if (worker_head != target_head)
    return make_error(
        "The worker or lead branch moved while this task was running. The worker worktree was kept for manual review.");
  const fs::path folder = store.session_folder(session_id);
  std::vector<std::string> plan = TRY(plan_integration(folder, worker, *manifest));

  records::CheckpointApplyResult result;
  // This pass reads and compares without writing, so a conflict in the last path is found before
  // the first one is changed.
  for (const std::string& path : plan) {
    if (worktrees::path_has_link(target, path))
      return make_error("Cannot integrate " + path +
                        ": the target path contains a symbolic link. The worker worktree was kept.");
    auto baseline_state = manifest->files.find(path);
    if (baseline_state == manifest->files.end()) return make_error("Missing original snapshot for " + path);
    auto after_state = manifest->after.find(path);
    if (after_state == manifest->after.end()) return make_error("Missing worker snapshot for " + path);
    FileContent current = read_current_content(target, path);
    FileContent after = read_snapshot(folder, "after", path, after_state->second);
    // The target already holds the worker's result, as after an earlier run that stopped partway.
    // It is counted and stays in the returned file list.
    if (current == after) {
      ++result.already_applied;
      continue;
    }
    // Neither the result nor the baseline, so the lead has its own edit here, which a write would
    // destroy.
    if (current != read_snapshot(folder, "files", path, baseline_state->second))
      return make_error("Cannot integrate " + path +
                        ": the lead checkout changed since this worker started. The worker worktree was kept.");
  }
  // The target is read again so that files already equal are not rewritten. A failed write ends
  // the loop with earlier files in place, and a repeated run counts those as already applied.
  for (const std::string& path : plan) {
    FileContent after = read_snapshot(folder, "after", path, manifest->after.at(path));
    if (read_current_content(target, path) != after) TRY_STATUS(write_file_content(target, path, after));
  }
  result.files = std::move(plan);
  return result;
}

Result<bool> cleanup_check(CheckpointStore& store, std::string_view session_id, std::string_view worker_cwd) {
  auto manifest = TRY(load_manifest_for(store.root(), session_id, worker_cwd));
  if (!manifest) return false;
  fs::path worker = TRY(resolve_checkpoint_cwd(worker_cwd));
  auto plan = plan_integration(store.session_folder(session_id), worker, *manifest);
  // A refused plan becomes false here, not an error, so its message is dropped.
  return plan && plan->empty();
}

}  // namespace orvex::checkpoint
