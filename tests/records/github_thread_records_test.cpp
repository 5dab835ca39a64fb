// Tracker and GitHub results, and the conversation made from GitHub's
// GraphQL answers.
#include <gtest/gtest.h>

#include "records/github_thread.h"
#include "records/tracker_records.h"
#include "record_rows.h"

namespace orvex::records {
namespace {

using testing::written;

TEST(TrackerRecords, WrittenShapes) {
  // Fields that are not set are still written, as empty strings, empty lists or false, so the
  // reader of this text can rely on the full set of keys. Renaming or reordering a field changes
  // the expected text.
  JiraIssue jira;
  jira.id = "1", jira.identifier = "ENG-12", jira.number = 12;
  EXPECT_EQ(written(jira),
            R"({"provider":"jira","kind":"jira","id":"1","identifier":"ENG-12","number":12,"title":"","url":"",)"
            R"("state":"","stateType":"","updatedAt":"","labels":[],"assignees":[],"draft":false,"repo":"",)"
            R"("teamId":"","teamName":"","projectPath":""})");
  // The values are given by position, in the order the keys are written below: id, kind, author,
  // avatar, body, time and so on. Inserting a field in the middle of the struct shifts the ones
  // after it.
  WorkItemComment c{"c1", "comment", "", "", "b", "t", "", "", "", {}, false, "", {}};
  // The copy is taken while c has no replies yet, so the nesting ends after one level: the outer
  // comment holds one reply, and that reply holds an empty list.
  c.replies.push_back(c);
  EXPECT_EQ(written(WorkItemThread{{c}, false, "", "", ""}),
            R"({"comments":[{"id":"c1","kind":"comment","author":"","authorAvatarUrl":"","body":"b","createdAt":"t",)"
            R"("url":"","state":"","path":"","line":null,"resolved":false,"threadId":"","replies":[{"id":"c1",)"
            R"("kind":"comment","author":"","authorAvatarUrl":"","body":"b","createdAt":"t","url":"","state":"",)"
            R"("path":"","line":null,"resolved":false,"threadId":"","replies":[]}]}],"truncated":false,)"
            R"("reviewDecision":"","baseRefName":"","headRefName":""})");
  EXPECT_EQ(written(AzureDevOpsStatus{}), R"({"connected":false,"url":"","organization":""})");
  EXPECT_EQ(written(GithubStatus{false, true, false}), R"({"connected":false,"installed":true,"authenticated":false})");
  // The first argument says whether the request succeeded. On failure the error text decides: the
  // 404 answer means the repository is not starred, while a 403 or an empty text says nothing
  // about the star and gives "unavailable".
  EXPECT_EQ(written(github_star_status(true, "")), R"("starred")");
  EXPECT_EQ(written(github_star_status(false, "gh: Not Found (HTTP 404)")), R"("notStarred")");
  EXPECT_EQ(written(github_star_status(false, "HTTP 403")), R"("unavailable")");
  EXPECT_EQ(written(github_star_status(false, "")), R"("unavailable")");
}

TEST(GithubThread, AvatarsAndCommentEntries) {
  // The login is trimmed first and then percent-encoded, so the inner space becomes %20 and the
  // tilde %7E. A login that is blank after trimming gives an empty link.
  EXPECT_EQ(github_avatar_url("  octo cat~ "), "https://avatars.githubusercontent.com/octo%20cat%7E?s=64");
  EXPECT_EQ(github_avatar_url("   "), "");
  // The id and the comment's own path are blank, and line is empty while the original line is 12.
  // Each of them sends the conversion down its fallback.
  GithubGraphqlComment comment{" ", GithubGraphqlActor{" ada "}, "hi", " 2024-01-01 ", "u", false, "  ", {}, 12};
  auto entry = github_comment_to_thread_item(comment, "review_comment", " src/a.c ", true);
  ASSERT_TRUE(entry);
  // A blank id is replaced by one built from the kind, the trimmed login and the trimmed time, so
  // the entry can still be told apart from others.
  EXPECT_EQ(entry->id, "review_comment:ada:2024-01-01");
  // With no path on the comment, the path passed in by the caller is used, after trimming. The
  // line likewise falls back to the original line, 12.
  EXPECT_EQ(entry->path, "src/a.c");
  EXPECT_EQ(entry->line, 12);
  EXPECT_TRUE(entry->resolved);
  EXPECT_EQ(entry->author_avatar_url, "https://avatars.githubusercontent.com/ada?s=64");
  comment.is_minimized = true;
  // A minimized comment gives no entry at all, whatever else it holds.
  EXPECT_FALSE(github_comment_to_thread_item(comment, "comment", "", false));
}

// Makes a resolved thread with one comment for each flag, named c1, c2 and so on. The day is "0"
// followed by the index, so the dates are well formed and in order for up to nine comments. The
// comments have no path of their own, which leaves the thread's "lib.rs" to be used.
GithubGraphqlReviewThread thread_of(std::vector<bool> minimized) {
  GithubGraphqlReviewThread t{"  T1  ", true, "lib.rs", {}};
  for (std::size_t i = 0; i < minimized.size(); ++i)
    t.comments.nodes.push_back({"c" + std::to_string(i + 1), {}, "b", "2024-01-0" + std::to_string(i + 1), "", minimized[i],
                                "", {}, {}});
  t.comments.total_count = static_cast<std::int64_t>(minimized.size());
  return t;
}

TEST(GithubThread, ReviewThreadEntryAndReplies) {
  struct Case {
    std::vector<bool> minimized;
    std::string entry;                 // id of the entry, "" for none
    std::vector<std::string> replies;  // ids of its replies
  };
  // The first comment that is not minimized becomes the entry and the later visible ones its
  // replies. With {true, false, false} c1 is skipped, c2 leads and c3 is its reply. A thread with
  // nothing visible gives no entry.
  std::vector<Case> cases = {
      {{false, true, false}, "c1", {"c3"}},
      {{true, false, false}, "c2", {"c3"}},
      {{true, true}, "", {}},
      {{}, "", {}},
      {{false}, "c1", {}},
  };
  for (const Case& c : cases) {
    auto entry = github_review_thread_to_thread_item(thread_of(c.minimized));
    ASSERT_EQ(entry.has_value(), !c.entry.empty());
    if (!entry) continue;
    EXPECT_EQ(entry->id, c.entry);
    EXPECT_EQ(entry->thread_id, "T1");
    EXPECT_EQ(entry->path, "lib.rs");
    EXPECT_EQ(entry->kind, "review_comment");
    std::vector<std::string> ids;
    for (const auto& r : entry->replies) {
      ids.push_back(r.id);
      // Replies carry the same trimmed thread id as their entry and hold no replies themselves, so
      // a thread is one level deep.
      EXPECT_EQ(r.thread_id, "T1");
      EXPECT_TRUE(r.replies.empty());
    }
    EXPECT_EQ(ids, c.replies);
  }
}

TEST(GithubThread, ThreadFromAnswer) {
  struct Failure {
    std::string answer;
    std::string kind;
    std::string error;
  };
  // A message from GitHub, trimmed and with blank ones skipped, is preferred to the general "not
  // found" texts. Those depend on how far the answer got: no data gives "item not found", and a
  // repository without the wanted item names the kind. The kind also picks the field read, so an
  // issue in the answer does not satisfy "pr".
  std::vector<Failure> failures = {
      {"{}", "issue", "GitHub item not found"},
      {R"({"data":null,"errors":[{"message":" \n "},{"message":" Could not resolve "}]})", "pr", "Could not resolve"},
      {R"({"data":{"repository":{"issue":null}}})", "issue", "GitHub issue not found"},
      {R"({"data":{"repository":{}},"errors":[{"message":"Rate limited"}]})", "pr", "Rate limited"},
      {R"({"data":{"repository":{"issue":{}}}})", "pr", "GitHub pull request not found"},
      {"<html>", "issue", "expected value at line 1 column 1"},
      {R"({"errors":null})", "issue", "invalid type: null, expected a sequence at line 1 column 14"},
  };
  for (const Failure& f : failures) {
    auto r = github_thread_from_answer(f.answer, f.kind);
    ASSERT_FALSE(r.ok()) << f.answer;
    EXPECT_EQ(r.error(), f.error) << f.answer;
  }

  // The item is present, so the "partial" error does not fail the call. The comments arrive out of
  // order and one is minimized.
  auto issue = github_thread_from_answer(
      R"({"data":{"repository":{"issue":{"comments":{"totalCount":4,"nodes":[)"
      R"({"id":"b","author":{"login":"x"},"body":"2","createdAt":"2024-02","url":"u"},)"
      R"({"id":"a","author":null,"body":"1","createdAt":"2024-01","isMinimized":false},)"
      R"({"id":"h","body":"hidden","createdAt":"2023","isMinimized":true}]}}}},"errors":[{"message":"partial"}]})",
      "issue");
  ASSERT_TRUE(issue.ok()) << issue.error();
  // The total of 4 is compared with the 3 nodes received, before the minimized comment is dropped.
  // Hiding a comment does not by itself mark a thread as truncated, as the pull request below
  // shows.
  EXPECT_TRUE(issue->truncated);
  ASSERT_EQ(issue->comments.size(), 2u);
  // The entries are sorted by creation time, so "a" from 2024-01 comes before "b" from 2024-02
  // although it was received second.
  EXPECT_EQ(issue->comments[0].id, "a");
  EXPECT_EQ(issue->comments[1].author_avatar_url, "https://avatars.githubusercontent.com/x?s=64");
  EXPECT_EQ(written(issue->commits), "[]");
  EXPECT_EQ(issue->review_decision + issue->base_ref_name + issue->head_ref_name, "");

  // Each list holds something to be left out: a commit with a blank oid, reviews without a body,
  // and a minimized comment inside a review thread. The totals match the nodes received, so none
  // of this counts as truncation.
  auto pr = github_thread_from_answer(
      R"({"data":{"repository":{"pullRequest":{"reviewDecision":"APPROVED","baseRefName":"main","headRefName":"f",)"
      R"("commits":{"totalCount":2,"nodes":[{"commit":{"oid":"abc","messageHeadline":"m","committedDate":"2024",)"
      R"("url":"cu","author":{"name":"Ada","user":{"login":"ada"}}}},{"commit":{"oid":" ","committedDate":"x"}}]},)"
      R"("comments":{"totalCount":0,"nodes":[]},)"
      R"("reviews":{"totalCount":3,"nodes":[{"id":"r1","state":"approved","submittedAt":"2024-03","body":""},)"
      R"({"id":"r2","state":"COMMENTED","submittedAt":"2024-03","body":" "},{"id":"r3","state":"PENDING"}]},)"
      R"("reviewThreads":{"totalCount":1,"nodes":[{"id":" t ","path":"a.c","comments":{"totalCount":3,"nodes":[)"
      R"({"id":"x1","createdAt":"2024-04"},{"id":"x2","isMinimized":true},{"id":"x3","createdAt":"2024-05"}]}}]}}}}})",
      "pr");
  ASSERT_TRUE(pr.ok()) << pr.error();
  EXPECT_FALSE(pr->truncated);
  ASSERT_EQ(pr->commits.size(), 1u);
  // The author is the account's login "ada", taken ahead of the commit's own name "Ada".
  EXPECT_EQ(written(pr->commits[0]), R"({"oid":"abc","messageHeadline":"m","author":"ada","committedDate":"2024","url":"cu"})");
  // Of the three reviews r1 alone remains. An approval matters without a body, while a COMMENTED
  // review with a blank body and the empty PENDING one are dropped. The second entry is the review
  // thread, placed after r1 by its time.
  ASSERT_EQ(pr->comments.size(), 2u);
  EXPECT_EQ(pr->comments[0].id, "r1");
  // The state arrives as "approved" and is given in upper case, so callers can compare it with one
  // spelling.
  EXPECT_EQ(pr->comments[0].state, "APPROVED");
  EXPECT_EQ(pr->comments[1].id, "x1");
  ASSERT_EQ(pr->comments[1].replies.size(), 1u);
  EXPECT_EQ(pr->comments[1].replies[0].id, "x3");
  EXPECT_EQ(pr->review_decision, "APPROVED");
}

}  // namespace
}  // namespace orvex::records
