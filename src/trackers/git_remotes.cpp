/*
 * Asks git for a folder's remote URLs and cuts each output line at its first white space into a
 * key and a URL.
 */
#include "trackers/git_remotes.h"

#include "common/unicode.h"
#include "common/utf8.h"
#include "git/git_runner.h"

namespace orvex::trackers {

Result<std::vector<GitRemoteUrl>> read_git_remote_urls(const std::string& folder) {
  git::DirectGitRun run;
  run.args = {"config", "--get-regexp", "^remote\\..*\\.url$"};
  run.cwd = folder;
  auto outcome = git::run_git_direct(run);
  if (!outcome.ok()) return make_error("Could not run git");
  // Code 1 passes on to the loop, where the empty output yields an empty list.
  if (outcome->code != 0 && outcome->code != 1) return make_error("Could not read git remotes");
  std::vector<GitRemoteUrl> remotes;
  // The text outlives the loop: the lines are views into it.
  const std::string text = utf8_lossy(outcome->out);
  for (std::string_view line : split_lines(text)) {
    std::size_t gap = 0;
    while (gap < line.size() && white_space_at(line, gap) == 0) ++gap;
    // No white space means a key without a value; an empty line ends here too, with both sizes 0.
    if (gap == line.size()) continue;
    std::string url(trim_whitespace(line.substr(gap)));
    if (url.empty()) continue;
    // For "remote.origin.url /srv/repo" the gap is 17, so the key is the first 17 bytes.
    remotes.push_back({std::string(line.substr(0, gap)), std::move(url)});
  }
  return remotes;
}

}  // namespace orvex::trackers
