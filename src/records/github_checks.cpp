/*
 * Turns the GitHub tool's JSON answers into check lists and job details, folding its many status
 * words into six states. A pull request's answer is parsed, must name a head commit, and then has
 * its rollup rows mapped one by one; commit statuses and check runs take different fields but end
 * in the same state table. For a job, the caller confirms the identity, derives the check run id
 * from its URL, fetches the annotations and passes that outcome in. Failed annotations become a
 * notice, so the steps are still shown.
 */
#include "records/github_checks.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "common/utf8.h"
#include "json/codec.h"

namespace orvex::records {

namespace {

// Changes just a to z, so the result doesn't depend on the locale and other UTF-8 bytes pass
// through: " in_progress " becomes "IN_PROGRESS".
std::string upper_trimmed(std::string_view text) {
  std::string out(trim_unicode_space(text));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

template <std::size_t N>
bool one_of(const std::string& s, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

// Shared by both state functions, because a commit status puts words such as PENDING where a check
// run has its conclusion.
constexpr std::array<std::string_view, 5> kWaiting = {"PENDING", "WAITING", "QUEUED", "REQUESTED", "IN_PROGRESS"};

// Blankness is judged on the trimmed text, but a URL that passes is returned untrimmed.
std::optional<std::string> unless_blank(const std::optional<std::string>& url) {
  if (!url || trim_unicode_space(*url).empty()) return std::nullopt;
  return url;
}

}  // namespace

std::string check_state_from_conclusion(std::string_view conclusion) {
  std::string c = upper_trimmed(conclusion);
  if (c == "SUCCESS") return "pass";
  static constexpr std::array<std::string_view, 5> kFail = {"FAILURE", "ERROR", "TIMED_OUT", "ACTION_REQUIRED",
                                                            "STARTUP_FAILURE"};
  if (one_of(c, kFail)) return "fail";
  if (c == "CANCELLED") return "cancel";
  if (c == "NEUTRAL" || c == "SKIPPED") return "skipping";
  if (one_of(c, kWaiting)) return "pending";
  return "unknown";
}

std::string check_state(std::string_view status, const std::optional<std::string>& conclusion) {
  std::string s = upper_trimmed(status);
  // A completed run without a conclusion passes "" on and ends as "unknown". With the status
  // "queued" the conclusion isn't looked at and the state is "pending".
  if (s.empty() || s == "COMPLETED") return check_state_from_conclusion(conclusion.value_or(""));
  if (one_of(s, kWaiting)) return "pending";
  return "unknown";
}

bool is_status_context(const GitHubStatusCheckRow& row) {
  if (ascii_lower(row.typename_) == "statuscontext") return true;
  return row.typename_.empty() && !row.context.empty();
}

GithubCheck github_check_from_row(const GitHubStatusCheckRow& row) {
  // The values are positional and must follow GithubCheck's member order. A commit status has no
  // workflow and no end time, so these are "" and null, and its creation time serves as the start.
  if (is_status_context(row))
    return {row.context, "", check_state_from_conclusion(row.state), unless_blank(row.target_url), row.created_at,
            std::nullopt};
  return {row.name,         row.workflow_name, check_state(row.status, row.conclusion), unless_blank(row.details_url),
          row.started_at, row.completed_at};
}

Result<GithubPrChecks> read_pr_checks(std::string_view answer) {
  GhPrChecksRow row = TRY(json::from_json<GhPrChecksRow>(answer));
  std::string head(trim_unicode_space(row.head_ref_oid));
  if (head.empty()) return make_error(std::string(kMissingHeadCommit));
  GithubPrChecks out{std::move(head), {}};
  // A null rollup is not an error: the result then has a head commit and an empty check list.
  if (row.status_check_rollup)
    for (const auto& entry : *row.status_check_rollup) out.checks.push_back(github_check_from_row(entry));
  return out;
}

Result<Job> read_actions_job(std::string_view answer, std::string_view job_id) {
  Job job = TRY(json::from_json<Job>(answer));
  // Compared as text, so the id must be in plain decimal form: "42" matches job 42, "042" does
  // not.
  if (std::to_string(job.id) != job_id) return make_error(std::string(kDifferentJob));
  return job;
}

std::optional<std::string> check_run_id(const Job& job, std::string_view api_base, std::string_view owner,
                                        std::string_view name) {
  if (!job.check_run_url) return std::nullopt;
  std::string prefix = std::string(api_base) + "repos/" + std::string(owner) + "/" + std::string(name) +
                       "/check-runs/";
  std::string_view url = *job.check_run_url;
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  // all_of is true for an empty range, hence the separate empty test. A rest of "42" is accepted,
  // "42/annotations" is not.
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(rest);
}

GithubCheckDetails github_check_details(const Job& job,
                                        const std::optional<Result<std::string>>& annotations_answer) {
  GithubCheckDetails d;
  // Filled before the annotations are looked at, so the early returns below still carry the steps.
  for (const Step& s : job.steps)
    d.steps.push_back({s.name, check_state(s.status, s.conclusion), s.started_at, s.completed_at});
  if (!annotations_answer) {
    d.notice = std::string(kNoticeAnnotationsUnavailable);
    return d;
  }
  // A failed fetch and an unreadable answer are brought into one Result type, so a single test
  // below gives both the same notice.
  auto read = annotations_answer->ok()
                  ? json::from_json<std::vector<GitHubCheckAnnotation>>(annotations_answer->value())
                  : Result<std::vector<GitHubCheckAnnotation>>(make_error(annotations_answer->error()));
  if (!read.ok()) {
    d.notice = std::string(kNoticeAnnotationsFailed);
    return d;
  }
  for (const auto& a : *read) d.annotations.push_back({a.path, a.start_line, a.message, a.annotation_level});
  // A full page sets the notice: 100 entries do, 99 leave it null.
  if (d.annotations.size() == kAnnotationPage) d.notice = std::string(kNoticeFirstHundred);
  return d;
}

}  // namespace orvex::records
