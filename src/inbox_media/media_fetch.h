// Fetching inbox media: every hop checked against the media allow-list,
// redirects followed by hand, the user's GitHub token sent only to GitHub's
// web host, pages and scripts refused, and the body capped at 25 MiB.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::inbox_media {

inline constexpr std::size_t kMaxMediaBytes = 26'214'400;
inline constexpr int kMaxMediaRequests = 5;
// `gh auth token` may take this long; then it is killed and the request goes
// out without a token, so a hung gh never holds a worker.
inline constexpr std::chrono::seconds kTokenTimeout{10};

// The user's GitHub token from `gh auth token` in the home folder; none when
// gh is missing, fails, hangs or prints nothing.
std::optional<std::string> github_token(std::chrono::milliseconds timeout = kTokenTimeout);

// The media's bytes, or one of the fetch's error texts.
Result<std::string> inbox_media_fetch(std::string_view url);

}  // namespace orvex::inbox_media
