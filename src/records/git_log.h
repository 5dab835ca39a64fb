// Reading git's log and decorations into commits, and the two versions of a
// file for the diff view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/git_records.h"

namespace orvex::records {

// The format the log is asked for (short decorations).
inline constexpr std::string_view kGitLogFormat = "%H%x00%h%x00%P%x00%an%x00%at%x00%D%x00%s%x1e";

// Reads a decoration (%D) into `commit.refs` and `commit.head`: pieces cut
// at commas and trimmed; "HEAD" sets head; "HEAD -> X" sets head and gives X
// local; "tag: X" a tag; a piece ending in "/HEAD" is dropped; a piece that
// begins with a remote's name and "/" is remote; any other is local.
void apply_git_decoration(std::string_view decoration, const std::vector<std::string>& remotes,
                          GitCommit& commit);

// The commits of log output in `kGitLogFormat`. A subject may hold the
// record separator itself; output of any other shape fails whole.
Result<std::vector<GitCommit>> parse_git_log(std::string_view output, const std::vector<std::string>& remotes);

inline constexpr std::size_t kMaxDiffText = 8 * 1024 * 1024;

// The diff view's record: `binary` when either text holds a NUL byte,
// `tooLarge` when either is longer than 8 MiB; both texts empty then, else
// decoded as UTF-8 with U+FFFD for invalid sequences.
GitFileDiff make_git_file_diff(std::string path, std::string relative, std::string status,
                               std::string original, std::string current);

}  // namespace orvex::records
