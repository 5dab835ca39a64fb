// The git layer under the turn recorder: every checkpoint git process is
// started the same way (no external diff, text conversion, fsmonitor or
// rename detection; literal pathspecs; the C locale; none of the caller's
// GIT_DIR, GIT_WORK_TREE, GIT_COMMON_DIR or GIT_INDEX_FILE). A snapshot is
// a parentless commit of the working tree made through a private index in
// the user's own temporary folder, so the user's index, HEAD, branch and
// stash are never touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::checkpoint {

inline constexpr const char* kSnapshotMessage = "Orvex workspace checkpoint";
inline constexpr const char* kSnapshotAuthor = "Orvex";
// The author and committer address of every snapshot commit.
const char* checkpoint_email();

// Runs git in `folder`: standard output on exit 0, else git's standard
// error trimmed (possibly empty), or the start failure's text.
Result<std::string> run_checkpoint_git(const std::filesystem::path& folder, const std::vector<std::string>& args);
// The same, its NUL-separated output as a set (empty pieces dropped).
Result<std::set<std::string>> run_checkpoint_git_list(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& args);

// "refs/orvex/checkpoints/{session}/{turn}/{kind}".
std::string checkpoint_ref(std::string_view session_id, std::string_view turn_id, std::string_view kind);
// "refs/orvex/checkpoints/{session}/".
std::string checkpoint_ref_prefix(std::string_view session_id);

// Commits the working tree as `git add -A` sees it on top of HEAD's tree
// (an empty tree without commits) and points `ref` at it; the commit id.
Result<std::string> snapshot_workspace(const std::filesystem::path& folder, const std::string& ref);

struct FileSide {
  std::string mode;  // six octal digits, "100644"
  std::string id;
};

struct TurnFileChange {
  std::string path;
  std::string status;  // "added", "deleted" or "modified"
  std::optional<FileSide> before;
  std::optional<FileSide> after;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
};

// The files that differ between two snapshot commits, by path; a rename is
// a deletion and an addition, a binary file counts 0 and 0. The lists of the
// last few pairs of full commit ids are kept and given again.
Result<std::vector<TurnFileChange>> turn_files(const std::filesystem::path& folder, const std::string& before,
                                               const std::string& after);

struct BlobContent {
  enum class Kind { absent, too_large, bytes } kind = Kind::absent;
  std::string bytes;
};
Result<BlobContent> read_checkpoint_blob(const std::filesystem::path& folder, const std::optional<FileSide>& side);

// Whether the file on disk is still the change's after-state (absent when
// the turn deleted it); links, submodules and executable files never match.
bool file_matches_after(const std::filesystem::path& folder, const TurnFileChange& change);
// The same for many changes with one hash-object run, in the given order.
std::vector<bool> files_match_after(const std::filesystem::path& folder, const std::vector<TurnFileChange>& changes);

// The text unchanged, or "Invalid checkpoint path" for an empty, absolute,
// NUL-holding path or one with an empty, ".", ".." or ".git" segment.
Result<std::string> validate_checkpoint_path(std::string_view text);
// A path the front end reports as edited, relative to `root` or to the
// review's `recorded_root`, checked as above.
Result<std::string> resolve_edited_path(const std::filesystem::path& root, std::string_view recorded_root,
                                        std::string_view path);

// One line of "for-each-ref --format=%(refname) %(objectname)": split at its
// first space; nothing for a line without one.
std::optional<std::pair<std::string, std::string>> split_ref_line(std::string_view line);

// A command's output (nothing when it failed) equals `expected` once decoded
// and trimmed.
bool output_equals_text(const Result<std::string>& output, std::string_view expected);

}  // namespace orvex::checkpoint
