// The GitHub tool's rows, the check rules and the GraphQL answers: one table
// per record family.
#include <gtest/gtest.h>

#include "records/gh_rows.h"
#include "records/github_checks.h"
#include "records/github_graphql.h"
#include "record_rows.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

// Rows marked "text" pair a JSON text with what reading it must give, either "ok" and the value
// written back or "err" and the message. The columns in the messages are part of the contract, so
// changing an input means counting its characters again.
TEST(GhRows, IssueRowsParentsAndAuthors) {
  const std::string minimal_out =
      R"(ok {"number":1,"title":"T","url":"u","state":"OPEN","stateReason":"","createdAt":"","updatedAt":"",)"
      R"("labels":[],"assignees":[],"isDraft":false})";
  // Number, title, url and state are required, and the other six fields have defaults. The array
  // form may therefore stop after four elements, but three fail with "invalid length 3" at the
  // closing bracket, column 11. A default covers an absent key but not a null one, which is why
  // stateReason null is refused. 9223372036854775808 is 2^63, one more than an i64 holds.
  expect_rows<GhIssueRow>({
      {"text", R"({"number":1,"title":"T","url":"u","state":"OPEN"})", minimal_out},
      {"text", R"([1,"T","u","OPEN"])", minimal_out},
      {"text", R"([1,"T","u"])", "err invalid length 3, expected struct Row with 10 elements at line 1 column 11"},
      {"text", R"({"number":1,"title":"T","url":"u","state":"OPEN","stateReason":null})",
       "err invalid type: null, expected a string at line 1 column 67"},
      {"text", R"({"number":1,"url":"u"})", "err missing field `title` at line 1 column 22"},
      {"text", R"({"number":1,"title":"T","state":"s"})", "err missing field `url` at line 1 column 36"},
      {"text", R"({"number":9223372036854775808,"title":"T","url":"u","state":"s"})",
       "err invalid value: integer `9223372036854775808`, expected i64 at line 1 column 29"},
      {"text", R"({"number":1,"title":"T","url":"u","state":"s","labels":[{"color":"fff"}]})",
       "err missing field `name` at line 1 column 71"},
      {"text", R"({"number":1,"title":"T","url":"u","state":"s","labels":[["bug"]],"assignees":[["me"]]})",
       R"(ok {"number":1,"title":"T","url":"u","state":"s","stateReason":"","createdAt":"","updatedAt":"",)"
       R"("labels":[{"name":"bug","color":""}],"assignees":[{"login":"me"}],"isDraft":false})"},
  });
  // One bad row fails the whole list, with no partial result. A number with a fraction part is
  // refused for an integer field even when it is whole, and the error points at its last
  // character: 2.0 ends at column 61. "not json" fails at column 2 because its n starts like null
  // and the o breaks the match.
  expect_rows<std::vector<GhIssueRow>>({
      {"text", "[]", "ok []"},
      {"text", R"([{"number":1,"title":"T","url":"u","state":"s"},{"number":2.0}])",
       "err invalid type: floating point `2.0`, expected i64 at line 1 column 61"},
      {"text", "not json", "err expected ident at line 1 column 2"},
  });
  expect_rows<Parent>({
      {"text", R"({"name":"repo"})", "err missing field `owner` at line 1 column 15"},
      {"text", R"(["repo",["me"]])", R"(ok {"name":"repo","owner":{"login":"me"}})"},
  });
  // Null and an empty object differ here: null means no author at all, while {} gives an author
  // whose login is empty.
  expect_rows<std::optional<Author>>({
      {"text", "null", "ok null"},
      {"text", "{}", R"(ok {"login":""})"},
  });
}

TEST(GithubChecks, RollupEntriesAndStates) {
  struct Case {
    std::string entry;
    std::string check;
  };
  // The entries come in two shapes. A check run takes its state from status and conclusion, and a
  // status context takes its name from context, its state from state and its start from createdAt.
  // The type name may be in any of the shown letter cases or missing, as in the "lint" row. A
  // blank link or time is written as null.
  std::vector<Case> cases = {
      {R"({"__typename":"CheckRun","name":"build","status":"COMPLETED","conclusion":"SUCCESS",)"
       R"("workflowName":"CI","detailsUrl":"https://d","startedAt":"s","completedAt":"c"})",
       R"({"name":"build","workflow":"CI","state":"pass","url":"https://d","startedAt":"s","completedAt":"c"})"},
      {R"({"__typename":"statuscontext","context":"ci/x","state":"failure","targetUrl":"  ","createdAt":"t"})",
       R"({"name":"ci/x","workflow":"","state":"fail","url":null,"startedAt":"t","completedAt":null})"},
      {R"({"context":"lint","state":"PENDING"})",
       R"({"name":"lint","workflow":"","state":"pending","url":null,"startedAt":null,"completedAt":null})"},
      {R"({"name":"test","status":"in_progress","conclusion":"FAILURE"})",
       R"({"name":"test","workflow":"","state":"pending","url":null,"startedAt":null,"completedAt":null})"},
      {R"({"name":"x","status":"completed","conclusion":"success"})",
       R"({"name":"x","workflow":"","state":"pass","url":null,"startedAt":null,"completedAt":null})"},
      {R"({"name":"x","status":"odd"})",
       R"({"name":"x","workflow":"","state":"unknown","url":null,"startedAt":null,"completedAt":null})"},
      {R"({"name":"x","conclusion":null,"context":""})",
       R"({"name":"x","workflow":"","state":"unknown","url":null,"startedAt":null,"completedAt":null})"},
      {R"({})", R"({"name":"","workflow":"","state":"unknown","url":null,"startedAt":null,"completedAt":null})"},
  };
  // The state follows from status before conclusion: "in_progress" with conclusion FAILURE is
  // still pending, and the conclusion counts once the status is completed. A status that is not
  // recognised, or no status and no conclusion, gives "unknown" instead of an error.
  for (const Case& c : cases) {
    auto row = json::from_json<GitHubStatusCheckRow>(c.entry);
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(written(github_check_from_row(*row)), c.check) << c.entry;
  }
  // The conclusion is trimmed and compared without regard to case, so " cancelled " and "SKIPPED"
  // both match.
  EXPECT_EQ(check_state_from_conclusion(" cancelled "), "cancel");
  EXPECT_EQ(check_state_from_conclusion("SKIPPED"), "skipping");
  EXPECT_EQ(check_state_from_conclusion("startup_failure"), "fail");

  // The head commit is trimmed, and a null rollup reads as an empty list of checks.
  auto checks = read_pr_checks(R"({"headRefOid":" abc ","statusCheckRollup":null})");
  ASSERT_TRUE(checks.ok());
  EXPECT_EQ(written(*checks), R"({"headOid":"abc","checks":[]})");
  // An empty head commit is refused even though the JSON itself is well formed, so a caller that
  // gets a result has a commit to go with the checks.
  EXPECT_EQ(read_pr_checks(R"({"headRefOid":""})").error(), "Pull request is missing head commit");
  // The tolerance for null stops at the rollup itself. Inside an entry a null name fails the whole
  // answer, although a null conclusion is accepted in the table above.
  EXPECT_EQ(read_pr_checks(R"({"headRefOid":"a","statusCheckRollup":[{"name":null}]})").error(),
            "invalid type: null, expected a string at line 1 column 51");
}

std::string annotations(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i)
    out += std::string(i ? "," : "") + R"({"path":"a.c","start_line":)" + std::to_string(i + 1) +
           R"(,"message":"m","annotation_level":"failure","title":"x"})";
  return out + "]";
}

TEST(GithubChecks, JobDetailsAndAnnotationNotices) {
  // The two steps use the two accepted forms, an object and a bare array. The second is still
  // running: its status is "in_progress" and its conclusion null, which makes it pending further
  // down.
  const std::string job_text =
      R"({"id":42,"name":"j","steps":[{"name":"Set up","status":"completed","conclusion":"success",)"
      R"("number":1,"started_at":"a","completed_at":"b"},["Run","in_progress",null,"c",null]],)"
      R"("check_run_url":"https://api.github.com/repos/o/r/check-runs/77"})";
  auto job = read_actions_job(job_text, "42");
  ASSERT_TRUE(job.ok()) << job.error();
  // The id in the answer must match the one asked for, so an answer about another job is turned
  // into an error instead of being shown under the wrong check.
  EXPECT_EQ(read_actions_job(job_text, "43").error(), "GitHub returned a different job");
  EXPECT_EQ(read_actions_job(R"({"id":42,"steps":null})", "42").error(),
            "invalid type: null, expected a sequence at line 1 column 21");
  EXPECT_EQ(read_actions_job(R"({"id":42,"steps":[{"name":"x"}]})", "42").error(),
            "missing field `status` at line 1 column 30");
  // The reported length is the position of the first element that has no default, not the number
  // of elements given. In "[42]" steps at position 1 may be left out, so the failure is at
  // position 2. The object form is more lenient: an object holding nothing but an id is read
  // below.
  EXPECT_EQ(read_actions_job("[42]", "42").error(), "invalid length 2, expected struct Job with 3 elements at line 1 column 4");
  EXPECT_EQ(read_actions_job(R"({"id":-1})", "-1").error(), "invalid value: integer `-1`, expected u64 at line 1 column 8");
  // 18446744073709551615 is 2^64 - 1, the largest id that fits in a u64. It must also compare
  // equal to the requested text without losing digits.
  EXPECT_TRUE(read_actions_job(R"({"id":18446744073709551615})", "18446744073709551615").ok());

  const std::string base = "https://api.github.com/";
  // The id is the last part of the job's check_run_url, taken when the rest of the link is the API
  // base followed by this owner and repository.
  EXPECT_EQ(check_run_id(*job, base, "o", "r"), "77");
  // A link into another repository gives no id, so annotations are not looked up under the wrong
  // one.
  EXPECT_EQ(check_run_id(*job, base, "o", "other"), std::nullopt);
  Job bad_url = *job;
  // The last part must be digits to its end: "77x" gives no id instead of being cut to 77.
  bad_url.check_run_url = base + "repos/o/r/check-runs/77x";
  EXPECT_EQ(check_run_id(bad_url, base, "o", "r"), std::nullopt);

  struct Case {
    // The outer optional tells "no answer was fetched" apart from a fetch that ran, and the Result
    // inside tells a failed fetch from one that returned text. The first two cases get different
    // notices.
    std::optional<Result<std::string>> answer;
    std::size_t count;
    std::optional<std::string> notice;
  };
  std::vector<Case> cases;
  cases.push_back({std::nullopt, 0, std::string(kNoticeAnnotationsUnavailable)});
  cases.push_back({Result<std::string>(make_error("gh failed")), 0, std::string(kNoticeAnnotationsFailed)});
  cases.push_back({Result<std::string>(std::string("<html>")), 0, std::string(kNoticeAnnotationsFailed)});
  // A null start_line makes the whole annotation list unreadable, so this counts as a failure with
  // no annotations, just like an answer that is not JSON.
  cases.push_back({Result<std::string>(R"([{"start_line":null}])"), 0, std::string(kNoticeAnnotationsFailed)});
  cases.push_back({Result<std::string>(annotations(99)), 99, std::nullopt});
  // 100 annotations bring the notice about the first hundred and 99 bring none, so the limit lies
  // exactly at 100. All hundred are still returned.
  cases.push_back({Result<std::string>(annotations(100)), 100, std::string(kNoticeFirstHundred)});
  for (const Case& c : cases) {
    auto details = github_check_details(*job, c.answer);
    EXPECT_EQ(details.annotations.size(), c.count);
    EXPECT_EQ(details.notice, c.notice);
    // The steps come from the job, not from the annotations, so they must be there in each case,
    // including those where the annotations could not be read. This assertion also guards the two
    // index reads that follow.
    ASSERT_EQ(details.steps.size(), 2u);
    EXPECT_EQ(details.steps[0].state, "pass");
    EXPECT_EQ(details.steps[1].state, "pending");
  }
  auto one = github_check_details(*job, Result<std::string>(annotations(1)));
  // An annotation is read with GitHub's key names and written with shorter ones: start_line
  // becomes line and annotation_level becomes level.
  EXPECT_EQ(written(one.annotations), R"([{"path":"a.c","line":1,"message":"m","level":"failure"}])");
  EXPECT_EQ(written(GitHubCheckAnnotation{}.start_line), "0");
}

TEST(GithubGraphql, EnvelopeAndConnections) {
  using Envelope = GithubGraphqlEnvelope;
  auto read = [](const std::string& text) { return json::from_json<Envelope>(text); };
  auto empty = read("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->data);
  EXPECT_TRUE(empty->errors.empty());

  // The envelope keeps the errors as they came, the blank message included. Picking the first
  // useful message is left to the code that turns an answer into a thread. Data given as null
  // reads the same as data left out.
  auto errors = read(R"({"data":null,"errors":[{"message":"  "},{"message":"Bad","type":"X","path":["a"]}]})");
  ASSERT_TRUE(errors.ok());
  ASSERT_EQ(errors->errors.size(), 2u);
  EXPECT_EQ(errors->errors[1].message, "Bad");

  struct Case {
    std::string text;
    std::string error;
  };
  // A connection that is present must carry both totalCount and nodes, and null is not accepted as
  // a list element. Keys match by exact case: "totalcount" is skipped as an unknown key, so the
  // error is a missing totalCount. A known key given twice is refused instead of the last one
  // winning. In array form the count must fit, so an empty array for data fails for want of one
  // element.
  std::vector<Case> failures = {
      {R"({"errors":null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"errors":[null]})", "invalid type: null, expected struct GithubGraphqlError at line 1 column 15"},
      {R"({"data":{"repository":{"pullRequest":{"baseRefName":null}}}})",
       "invalid type: null, expected a string at line 1 column 56"},
      {R"({"data":{"repository":{"issue":{"comments":{"nodes":[]}}}}})",
       "missing field `totalCount` at line 1 column 55"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalcount":1,"nodes":[]}}}}})",
       "missing field `totalCount` at line 1 column 70"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalCount":3}}}}})", "missing field `nodes` at line 1 column 59"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalCount":2.0,"nodes":[]}}}}})",
       "invalid type: floating point `2.0`, expected i64 at line 1 column 60"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalCount":1,"nodes":[null]}}}}})",
       "invalid type: null, expected struct GithubGraphqlComment at line 1 column 72"},
      {R"({"data":{"repository":{"pullRequest":{"commits":{"totalCount":1,"nodes":[{}]}}}}})",
       "missing field `commit` at line 1 column 75"},
      {R"({"data":[]})", "invalid length 0, expected struct GithubGraphqlData with 1 element at line 1 column 10"},
      {R"({"data":{"repository":[null]}})",
       "invalid length 1, expected struct GithubGraphqlRepository with 2 elements at line 1 column 28"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalCount":1,"nodes":[{"line":12.5}]}}}}})",
       "invalid type: floating point `12.5`, expected i64 at line 1 column 80"},
      {R"({"data":{"repository":{"issue":{"comments":{"totalCount":1,"nodes":[{"id":"a","id":"b"}]}}}}})",
       "duplicate field `id` at line 1 column 82"},
  };
  for (const Case& c : failures) {
    auto r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }

  // This answer gathers what must be tolerated: null for reviewDecision, author and line, an empty
  // commit object, a review in array form, and the unknown key TotalCount, which differs from a
  // known one by case alone.
  auto pr = read(R"({"data":{"repository":{"pullRequest":{"reviewDecision":null,)"
                 R"("comments":{"totalCount":3,"nodes":[]},)"
                 R"("commits":{"totalCount":1,"nodes":[{"commit":{}}]},)"
                 R"("reviews":{"totalCount":1,"nodes":[["r1",null]]},)"
                 R"("reviewThreads":{"totalCount":1,"nodes":[{"id":"t","comments":{"totalCount":1,)"
                 R"("nodes":[{"author":null,"line":null,"originalLine":12,"TotalCount":5}]}}]}}}}})");
  ASSERT_TRUE(pr.ok()) << pr.error();
  const auto& p = *pr->data->repository->pull_request;
  EXPECT_FALSE(p.review_decision);
  EXPECT_EQ(p.base_ref_name, "");
  // Truncation compares the stated total with the nodes received: comments claim 3 and bring 0,
  // while commits claim 1 and bring 1.
  EXPECT_TRUE(p.comments.truncated());
  EXPECT_FALSE(p.commits.truncated());
  EXPECT_EQ(p.commits.nodes[0].commit.oid, "");
  EXPECT_FALSE(p.commits.nodes[0].commit.author);
  EXPECT_EQ(p.reviews.nodes[0].id, "r1");
  EXPECT_FALSE(p.reviews.nodes[0].author);
  const auto& c = p.review_threads.nodes[0].comments.nodes[0];
  EXPECT_FALSE(c.author);
  // Line and original line are kept apart at this stage. The null line stays empty while 12 stays
  // in the other field, so later code can choose between them.
  EXPECT_FALSE(c.line);
  EXPECT_EQ(c.original_line, 12);
  EXPECT_FALSE(pr->data->repository->issue);

  auto bare = read(R"({"data":{"repository":{"pullRequest":{}}}})");
  ASSERT_TRUE(bare.ok());
  // A connection that is left out altogether counts as empty with a total of 0, unlike one that is
  // present without its total, which is an error.
  EXPECT_EQ(bare->data->repository->pull_request->review_threads.total_count, 0);
  auto no_repo = read(R"({"data":{"repository":null}})");
  ASSERT_TRUE(no_repo.ok());
  EXPECT_FALSE(no_repo->data->repository);
}

}  // namespace
}  // namespace orvex::records
