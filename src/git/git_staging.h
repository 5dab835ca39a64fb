// Changing a repository's index, working tree and history from the changes
// panel and the diff viewer: staging, unstaging, discarding, staging edited
// contents, committing everything staged or only chosen files, and finding
// which repository holds a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::git {

inline constexpr std::size_t kStageContentsMaxBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kDefaultIndexMode = "100644";
inline constexpr std::string_view kCommitSigningHint =
    "\n\nGit couldn't sign this commit. Orvex runs git without a terminal, so your signer needs a GUI "
    "passphrase prompt (e.g. pinentry-mac) or an unlocked agent.";

Status git_stage_path(const std::string& folder, std::string_view relative);
Status git_unstage_path(const std::string& folder, std::string_view relative);
// Restores a tracked path from the index; deletes an untracked file or
// cleans an untracked folder. Refuses "." and paths whose parent, links
// resolved, lies outside the folder.
Status git_discard_path(const std::string& folder, std::string_view relative);
// Discards every unstaged change (untracked files included); stops at the
// first failure.
Status git_discard_unstaged(const std::string& folder);
// Makes `contents` the staged version of the path, keeping its index mode;
// the working-tree file is not touched.
Status git_stage_path_contents(const std::string& folder, std::string_view relative, const std::string& contents);

Status git_commit_all(const std::string& folder, std::string_view message, bool amend);
// Commits exactly the chosen paths; other staged changes stay staged.
Status git_commit_paths(const std::string& folder, std::string_view message, const std::vector<std::string>& paths);
// `paths` absent: everything staged; given: only those (never with amend).
Status git_commit(const std::string& folder, std::string_view message, bool amend,
                  const std::optional<std::vector<std::string>>& paths);

Result<std::string> git_head_message(const std::string& folder);

// The chosen files checked and cleaned: repository-relative, forward
// slashes, each once, in request order; the folder must be the top folder.
Result<std::vector<std::string>> validate_selected_paths(const std::string& folder,
                                                         const std::vector<std::string>& paths);

// The repository holding an absolute path (looked up from its parent);
// nothing when it lies in none.
Result<std::optional<records::LocatedFile>> git_repository_root(const std::string& path);

// The text followed by the signing hint when git failed to sign.
std::string commit_signing_error_text(std::string text);

}  // namespace orvex::git
