// The conversation of a GitHub issue or pull request, made from the GraphQL
// answer of the thread queries: comments, reviews and review threads become
// thread entries (a review thread's first visible comment is the entry, the
// later visible ones its replies), commits become the pull request's list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/github_graphql.h"
#include "records/github_records.h"

namespace orvex::records {

inline constexpr std::string_view kGithubAvatarBase = "https://avatars.githubusercontent.com";

// "{base}/{login}?s=64" with the trimmed login percent-encoded (letters,
// digits, "-", "." and "_" kept); empty for a blank login.
std::string github_avatar_url(std::string_view login);

// One comment as a thread entry; none for a minimized comment. The entry's
// path is the comment's trimmed path, else the trimmed fallback; its line
// is `line`, else `originalLine`; `threadId` is left empty.
std::optional<WorkItemComment> github_comment_to_thread_item(const GithubGraphqlComment& comment,
                                                             std::string_view kind, std::string_view fallback_path,
                                                             bool resolved);

// A submitted review as a thread entry; none for a pending review, an empty
// comment-only review or one without a submission time.
std::optional<WorkItemComment> github_review_to_thread_item(const GithubGraphqlReview& review);

// A review thread as one entry with its replies, every one carrying the
// thread's trimmed id; none when all its comments are minimized.
std::optional<WorkItemComment> github_review_thread_to_thread_item(const GithubGraphqlReviewThread& thread);

// The thread result of the tool's answer to the query for `kind` ("issue"
// or "pr"): the reader's message when the answer does not read; the first
// non-blank GraphQL error, else "GitHub item not found", when there is no
// repository; the kept error, else "GitHub issue not found" / "GitHub pull
// request not found", when the item is missing.
Result<GithubWorkItemThread> github_thread_from_answer(std::string_view answer, std::string_view kind);

}  // namespace orvex::records
