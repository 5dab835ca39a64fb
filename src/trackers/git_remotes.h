// The remote URLs of a working folder as git lists them, for the trackers
// that find a folder's project from its remotes.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::trackers {

struct GitRemoteUrl {
  std::string key;  // "remote.{name}.url"
  std::string url;  // trimmed, never empty
};

// `git config --get-regexp "^remote\..*\.url$"` run directly in `folder`, in
// git's order; lines without white space or without a URL are left out.
// "Could not run git" when git does not start (a missing folder included),
// "Could not read git remotes" when it exits with a code above 1 (1 is git's
// "no such key", an empty list).
Result<std::vector<GitRemoteUrl>> read_git_remote_urls(const std::string& folder);

}  // namespace orvex::trackers
