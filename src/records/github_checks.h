// The checks of a pull request and the details of one Actions job: their
// result records, and the rules that make them from the tool's rows (which
// rollup entries are status contexts, the check state, the job's identity
// and the annotations notice).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/record.h"
#include "records/gh_rows.h"

namespace orvex::records {

struct GithubCheck {
  std::string name;
  std::string workflow;
  std::string state;
  std::optional<std::string> url;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};
ORVEX_JSON_RECORD(GithubCheck,
    json::field("name", &GithubCheck::name),
    json::field("workflow", &GithubCheck::workflow),
    json::field("state", &GithubCheck::state),
    json::field("url", &GithubCheck::url),
    json::field("startedAt", &GithubCheck::started_at),
    json::field("completedAt", &GithubCheck::completed_at));

struct GithubPrChecks {
  std::string head_oid;
  std::vector<GithubCheck> checks;
};
ORVEX_JSON_RECORD(GithubPrChecks,
    json::field("headOid", &GithubPrChecks::head_oid),
    json::field("checks", &GithubPrChecks::checks));

struct GithubCheckStep {
  std::string name;
  std::string state;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};
ORVEX_JSON_RECORD(GithubCheckStep,
    json::field("name", &GithubCheckStep::name),
    json::field("state", &GithubCheckStep::state),
    json::field("startedAt", &GithubCheckStep::started_at),
    json::field("completedAt", &GithubCheckStep::completed_at));

struct GithubCheckAnnotation {
  std::string path;
  std::uint64_t line = 0;
  std::string message;
  std::string level;
};
ORVEX_JSON_RECORD(GithubCheckAnnotation,
    json::field("path", &GithubCheckAnnotation::path),
    json::field("line", &GithubCheckAnnotation::line),
    json::field("message", &GithubCheckAnnotation::message),
    json::field("level", &GithubCheckAnnotation::level));

struct GithubCheckDetails {
  std::vector<GithubCheckStep> steps;
  std::vector<GithubCheckAnnotation> annotations;
  std::optional<std::string> notice;
};
ORVEX_JSON_RECORD(GithubCheckDetails,
    json::field("steps", &GithubCheckDetails::steps),
    json::field("annotations", &GithubCheckDetails::annotations),
    json::field("notice", &GithubCheckDetails::notice));

inline constexpr std::size_t kAnnotationPage = 100;
inline constexpr std::string_view kNoticeFirstHundred =
    "Showing the first 100 annotations. View the full log on GitHub for more.";
inline constexpr std::string_view kNoticeAnnotationsFailed =
    "Could not load error annotations. View the full log on GitHub.";
inline constexpr std::string_view kNoticeAnnotationsUnavailable =
    "Error annotations are unavailable. View the full log on GitHub.";
inline constexpr std::string_view kDifferentJob = "GitHub returned a different job";
inline constexpr std::string_view kMissingHeadCommit = "Pull request is missing head commit";

// "pass", "fail", "cancel", "skipping", "pending" or "unknown" of a check
// conclusion or a commit status state (trimmed, ASCII capitals compared).
std::string check_state_from_conclusion(std::string_view conclusion);
// Of a check run's or a step's status and conclusion: the status decides
// first; an empty or completed status defers to the conclusion.
std::string check_state(std::string_view status, const std::optional<std::string>& conclusion);

// A status context when `__typename` is "StatusContext" in any ASCII case,
// or empty with a non-empty `context`; otherwise a check run.
bool is_status_context(const GitHubStatusCheckRow& row);
GithubCheck github_check_from_row(const GitHubStatusCheckRow& row);

// The answer of `pr view --json headRefOid,statusCheckRollup` as the checks
// result: the reader's message, or "Pull request is missing head commit".
Result<GithubPrChecks> read_pr_checks(std::string_view answer);

// The job answer, checked to be the job asked for (`job_id` in decimal).
Result<Job> read_actions_job(std::string_view answer, std::string_view job_id);

// The check run id of a job's `check_run_url` when it is `api_base` (ending
// in "/"), "repos/{owner}/{name}/check-runs/" and one or more ASCII digits.
std::optional<std::string> check_run_id(const Job& job, std::string_view api_base, std::string_view owner,
                                        std::string_view name);

// The details of a job. `annotations_answer`: none when the job names no
// check run, an error when fetching failed, else the annotations answer.
GithubCheckDetails github_check_details(const Job& job,
                                        const std::optional<Result<std::string>>& annotations_answer);

}  // namespace orvex::records
