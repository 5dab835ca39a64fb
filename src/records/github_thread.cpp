/*
 * Builds one time-ordered conversation out of GitHub's GraphQL answer for an issue or a pull
 * request. The answer is parsed and the wanted item located, then comments, reviews and review
 * threads pass through their converters, which share one entry builder and return nothing for
 * entries to be left out. A review thread becomes a single entry with its later comments as
 * replies. Commits go to a list of their own, and the entries are sorted at the end.
 */
#include "records/github_thread.h"

#include <algorithm>

#include "common/percent_encode.h"
#include "common/text.h"
#include "json/codec.h"

namespace orvex::records {

namespace {

std::string trimmed(std::string_view s) { return std::string(trim_unicode_space(s)); }

// An absent author gives an empty string, which in turn gives an empty avatar URL.
std::string login_of(const std::optional<GithubGraphqlActor>& author) {
  return author ? trimmed(author->login) : std::string();
}

}  // namespace

std::string github_avatar_url(std::string_view login) {
  std::string_view name = trim_unicode_space(login);
  if (name.empty()) return {};
  return std::string(kGithubAvatarBase) + "/" + percent_encode(name, "-._") + "?s=64";
}

namespace {

// An entry with the fields every kind shares; a blank id becomes
// "{kind}:{author}:{createdAt}".
WorkItemComment entry_of(std::string_view kind, const std::optional<GithubGraphqlActor>& author,
                         std::string created_at, std::string_view id, const std::string& body,
                         const std::string& url) {
  WorkItemComment e;
  e.kind = kind;
  e.author = login_of(author);
  e.created_at = std::move(created_at);
  e.id = trimmed(id);
  // Needs author and created_at, so both are set above. Without an author the id reads
  // "comment::{createdAt}"; sorting uses the id to break ties.
  if (e.id.empty()) e.id = std::string(kind) + ":" + e.author + ":" + e.created_at;
  e.body = body;
  e.url = url;
  e.author_avatar_url = github_avatar_url(e.author);
  return e;
}

}  // namespace

std::optional<WorkItemComment> github_comment_to_thread_item(const GithubGraphqlComment& comment,
                                                             std::string_view kind, std::string_view fallback_path,
                                                             bool resolved) {
  if (comment.is_minimized) return std::nullopt;
  WorkItemComment e = entry_of(kind, comment.author, trimmed(comment.created_at), comment.id, comment.body, comment.url);
  e.path = trimmed(comment.path);
  if (e.path.empty()) e.path = trimmed(fallback_path);
  // Copies the optional itself, so the line stays null when neither number is there.
  e.line = comment.line ? comment.line : comment.original_line;
  e.resolved = resolved;
  return e;
}

std::optional<WorkItemComment> github_review_to_thread_item(const GithubGraphqlReview& review) {
  std::string state = trimmed(review.state);
  for (char& c : state)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // A pending review is a draft that hasn't been submitted, so it isn't part of the conversation
  // yet.
  if (state.empty() || state == "PENDING") return std::nullopt;
  // GitHub wraps line comments in a COMMENTED review. With no text of its own it would be an empty
  // entry, while its comments arrive through the review threads.
  if (state == "COMMENTED" && trim_unicode_space(review.body).empty()) return std::nullopt;
  std::string created = trimmed(review.submitted_at.value_or(""));
  if (created.empty()) return std::nullopt;
  WorkItemComment e = entry_of("review", review.author, std::move(created), review.id, review.body, review.url);
  e.state = state;
  return e;
}

std::optional<WorkItemComment> github_review_thread_to_thread_item(const GithubGraphqlReviewThread& thread) {
  std::string thread_id = trimmed(thread.id);
  std::optional<WorkItemComment> entry;
  for (const GithubGraphqlComment& c : thread.comments.nodes) {
    auto item = github_comment_to_thread_item(c, "review_comment", thread.path, thread.is_resolved);
    if (!item) continue;
    item->thread_id = thread_id;
    // The first comment that isn't minimized heads the entry, whatever its position: if the first
    // of three is hidden, the second leads and the third is its reply. Replies keep GitHub's
    // order, as the final sort touches only top-level entries. With no visible comment the result
    // is empty.
    if (!entry) entry = std::move(item);
    else entry->replies.push_back(std::move(*item));
  }
  return entry;
}

Result<GithubWorkItemThread> github_thread_from_answer(std::string_view answer, std::string_view kind) {
  GithubGraphqlEnvelope envelope = TRY(json::from_json<GithubGraphqlEnvelope>(answer));
  // Holds the first error message that isn't blank. It is used only when the wanted item is
  // absent, so partial data with errors still yields a thread.
  std::optional<std::string> kept;
  for (const auto& e : envelope.errors) {
    std::string m = trimmed(e.message);
    if (!m.empty()) {
      kept = std::move(m);
      break;
    }
  }
  if (!envelope.data || !envelope.data->repository) return make_error(kept.value_or("GitHub item not found"));
  const GithubGraphqlRepository& repo = *envelope.data->repository;

  GithubWorkItemThread out;
  auto add_comments = [&](const GithubGraphqlNodes<GithubGraphqlComment>& comments) {
    for (const auto& c : comments.nodes)
      if (auto e = github_comment_to_thread_item(c, "comment", "", false)) out.comments.push_back(std::move(*e));
  };
  // Any kind other than the exact word "issue" is read as a pull request.
  if (kind == "issue") {
    if (!repo.issue) return make_error(kept.value_or("GitHub issue not found"));
    add_comments(repo.issue->comments);
    out.truncated = repo.issue->comments.truncated();
  } else {
    if (!repo.pull_request) return make_error(kept.value_or("GitHub pull request not found"));
    const GithubGraphqlPullRequest& pr = *repo.pull_request;
    add_comments(pr.comments);
    for (const auto& r : pr.reviews.nodes)
      if (auto e = github_review_to_thread_item(r)) out.comments.push_back(std::move(*e));
    for (const auto& t : pr.review_threads.nodes)
      if (auto e = github_review_thread_to_thread_item(t)) out.comments.push_back(std::move(*e));
    for (const auto& node : pr.commits.nodes) {
      const GithubGraphqlCommit& c = node.commit;
      // Skipping a commit here doesn't affect truncated, which counts the nodes GitHub sent and
      // not the entries kept.
      if (trim_unicode_space(c.oid).empty() || trim_unicode_space(c.committed_date).empty()) continue;
      // The GitHub login when linked, else the name recorded in the commit.
      std::string author;
      if (c.author) {
        author = c.author->name;
        if (c.author->user && !trim_unicode_space(c.author->user->login).empty()) author = c.author->user->login;
      }
      out.commits.push_back({c.oid, c.message_headline, author, c.committed_date, c.url});
    }
    out.truncated = pr.commits.truncated() || pr.comments.truncated() || pr.reviews.truncated() ||
                    pr.review_threads.truncated();
    out.review_decision = pr.review_decision.value_or("");
    out.base_ref_name = pr.base_ref_name;
    out.head_ref_name = pr.head_ref_name;
  }
  std::stable_sort(out.comments.begin(), out.comments.end(), [](const WorkItemComment& a, const WorkItemComment& b) {
    // Times are compared as text, which matches time order because GitHub sends them in one fixed
    // UTC format. Equal times fall back to the id, and the stable sort leaves full ties in the
    // order they were added.
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return out;
}

}  // namespace orvex::records
