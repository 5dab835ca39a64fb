// Results of the commands that find and call the agent tools, read usage
// meters and account identities, and of the terminal, omp session and
// interactive submission commands, and the progress of an SSH set-up job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/remote_records.h"

namespace orvex::records {

// An agent tool that was found. The path is always there; the version may be unknown, and is then
// written as null because the field has no `json::omit_absent`.
struct HarnessProbe {
  std::string path;
  std::optional<std::string> version;
};
ORVEX_JSON_RECORD(HarnessProbe,
    json::field("path", &HarnessProbe::path),
    json::field("version", &HarnessProbe::version));

// The program to start and its arguments. Absent `args` (null) and an empty list are different
// values, so a reader must not fold one into the other.
struct HarnessResolved {
  std::string path;
  std::optional<std::vector<std::string>> args;
};
ORVEX_JSON_RECORD(HarnessResolved,
    json::field("path", &HarnessResolved::path),
    json::field("args", &HarnessResolved::args));

struct HarnessHttpResponse {
  // 0 is no HTTP status, so a response still holding it was not filled in.
  std::uint16_t status = 0;
  std::string body;
};
ORVEX_JSON_RECORD(HarnessHttpResponse,
    json::field("status", &HarnessHttpResponse::status),
    json::field("body", &HarnessHttpResponse::body));

// `provider_account_identity` writes null instead of an identity with
// nothing known.
struct AccountIdentity {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> plan;
  std::optional<std::string> organization;
  // Looks at presence, not content: an email that is present but "" makes the identity non-empty,
  // and known_identity then passes it on.
  bool empty() const { return !email && !name && !plan && !organization; }
};
ORVEX_JSON_RECORD(AccountIdentity,
    json::field("email", &AccountIdentity::email),
    json::field("name", &AccountIdentity::name),
    json::field("plan", &AccountIdentity::plan),
    json::field("organization", &AccountIdentity::organization));

// The identity, or none when nothing is known of it.
inline std::optional<AccountIdentity> known_identity(AccountIdentity identity) {
  // Without this step an unknown identity would be written as an object of four null fields, as
  // none of them has `json::omit_absent`.
  if (identity.empty()) return std::nullopt;
  return identity;
}

// One limit's window: the share already used, the length in minutes (300 for five hours) and the
// reset time when known. The percentage counts up, whereas DevinUsage holds what remains: 30 used
// here corresponds to 70 remaining there.
struct UsageWindow {
  double used_percent = 0;
  std::uint64_t window_minutes = 0;
  std::optional<std::uint64_t> resets_at;
};
ORVEX_JSON_RECORD(UsageWindow,
    json::field("usedPercent", &UsageWindow::used_percent),
    json::field("windowMinutes", &UsageWindow::window_minutes),
    json::field("resetsAt", &UsageWindow::resets_at));

// Either window can be missing without the other and is then written as null, so a present value
// of this type does not promise that any window is known.
struct PiUsageWindows {
  std::optional<UsageWindow> session;
  std::optional<UsageWindow> weekly;
};
ORVEX_JSON_RECORD(PiUsageWindows,
    json::field("session", &PiUsageWindows::session),
    json::field("weekly", &PiUsageWindows::weekly));

// {"status":"ok","windows":…} or {"status":"unavailable"|"error","message":…}.
struct PiUsageResult {
  // One of the three words set by the functions below; it tells a reader which of the two
  // optionals to expect.
  std::string status;
  std::optional<PiUsageWindows> windows;
  std::optional<std::string> message;

  // Each of these three functions fills exactly one of `windows` and `message`, and the absent one
  // is left out of the JSON, which gives the two shapes above. A result put together by hand has
  // to keep that pairing itself. `ok({})` still writes a `windows` object, with both of its
  // windows null.
  static PiUsageResult ok(PiUsageWindows w) { return {"ok", std::move(w), std::nullopt}; }
  static PiUsageResult unavailable(std::string m) { return {"unavailable", std::nullopt, std::move(m)}; }
  static PiUsageResult error(std::string m) { return {"error", std::nullopt, std::move(m)}; }
};
ORVEX_JSON_RECORD(PiUsageResult,
    json::field("status", &PiUsageResult::status),
    json::field("windows", &PiUsageResult::windows, json::omit_absent),
    json::field("message", &PiUsageResult::message, json::omit_absent));

// The JSON words are set apart from the enumerator names: openai_codex is written "openai-codex",
// with a hyphen. Renaming an enumerator leaves the format alone; changing the string does not.
enum class PiUsageProvider { anthropic, openai_codex };
ORVEX_JSON_ENUM(PiUsageProvider,
    {PiUsageProvider::anthropic, "anthropic"}, {PiUsageProvider::openai_codex, "openai-codex"});

// Every value is optional and an absent one is written as null, so a balance or percentage of 0
// stays distinct from one that is not known.
struct DevinUsage {
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> plan;
  // What is left, not what is used: 100 is an untouched allowance, the opposite direction from
  // `UsageWindow::used_percent`.
  std::optional<double> daily_remaining_percent;
  std::optional<std::int64_t> daily_resets_at;
  std::optional<double> weekly_remaining_percent;
  std::optional<std::int64_t> weekly_resets_at;
  std::optional<std::int64_t> extra_usage_balance_micros;
};
ORVEX_JSON_RECORD(DevinUsage,
    json::field("name", &DevinUsage::name),
    json::field("email", &DevinUsage::email),
    json::field("plan", &DevinUsage::plan),
    json::field("dailyRemainingPercent", &DevinUsage::daily_remaining_percent),
    json::field("dailyResetsAt", &DevinUsage::daily_resets_at),
    json::field("weeklyRemainingPercent", &DevinUsage::weekly_remaining_percent),
    json::field("weeklyResetsAt", &DevinUsage::weekly_resets_at),
    json::field("extraUsageBalanceMicros", &DevinUsage::extra_usage_balance_micros));

// Unlike PiUsageResult, all four keys are written whatever the status, the absent ones as null.
// Nothing in the type ties `usage` or `error` to the status word, so the code that fills the
// record must keep them in step.
struct DevinUsageResult {
  std::string status;  // "ok", "unavailable", "error"
  std::optional<std::uint16_t> http_status;
  std::optional<DevinUsage> usage;
  std::optional<std::string> error;
};
ORVEX_JSON_RECORD(DevinUsageResult,
    json::field("status", &DevinUsageResult::status),
    json::field("httpStatus", &DevinUsageResult::http_status),
    json::field("usage", &DevinUsageResult::usage),
    json::field("error", &DevinUsageResult::error));

// The same outline as DevinUsageResult, but `body` is plain text: what it contains is left for the
// receiver to parse.
struct UsageHttpResult {
  std::string status;  // "ok", "unavailable", "error"
  std::optional<std::uint16_t> http_status;
  std::optional<std::string> body;
  std::optional<std::string> error;
};
ORVEX_JSON_RECORD(UsageHttpResult,
    json::field("status", &UsageHttpResult::status),
    json::field("httpStatus", &UsageHttpResult::http_status),
    json::field("body", &UsageHttpResult::body),
    json::field("error", &UsageHttpResult::error));

// The three answers of the Command Code web interface, passed on as they
// came.
struct CommandCodeUsageResult {
  std::string status;  // "ok", "unavailable", "error"
  // There is one status for up to three answers, so it cannot tell by itself which of them it
  // belongs to.
  std::optional<std::uint16_t> http_status;
  // `json::Value` fixes no shape for these three answers, so their contents are not checked
  // against a record here. Each is optional on its own; one may be missing while the others are
  // present.
  std::optional<json::Value> credits;
  std::optional<json::Value> subscription;
  std::optional<json::Value> summary;
  std::optional<std::string> error;
};
ORVEX_JSON_RECORD(CommandCodeUsageResult,
    json::field("status", &CommandCodeUsageResult::status),
    json::field("httpStatus", &CommandCodeUsageResult::http_status),
    json::field("credits", &CommandCodeUsageResult::credits),
    json::field("subscription", &CommandCodeUsageResult::subscription),
    json::field("summary", &CommandCodeUsageResult::summary),
    json::field("error", &CommandCodeUsageResult::error));

// Tells how much a measurement covers, and so how it may be added up. A session-cumulative figure
// is a running total: 100 followed by 150 means 150 in all, not 250, whereas two message figures
// of 100 and 150 do make 250.
enum class UsageScope { message, session_cumulative, sdk_result, last_response };
ORVEX_JSON_ENUM(UsageScope,
    {UsageScope::message, "message"}, {UsageScope::session_cumulative, "session-cumulative"},
    {UsageScope::sdk_result, "sdk-result"}, {UsageScope::last_response, "last-response"});

// One set of token counts and a cost. Only `identity` and `scope` are always written; every other
// field is left out of the JSON when absent. A count of 0 therefore says that nothing was used,
// and a missing key says that the number is not known, so do not fill gaps with 0.
struct UsageMeasurement {
  std::string identity;
  std::optional<std::string> timestamp;
  UsageScope scope = UsageScope::message;
  std::optional<std::string> model;
  // `uncached_input` and `input` are independent fields and neither is worked out from the other
  // here. A record may carry one, both or none.
  std::optional<std::uint64_t> uncached_input;
  std::optional<std::uint64_t> input;
  std::optional<std::uint64_t> output;
  std::optional<std::uint64_t> cache_read;
  std::optional<std::uint64_t> cache_write;
  // The two finer cache-write counts stand beside `cache_write`; the type does not check that they
  // add up to it. Summing all three could count the same tokens twice.
  std::optional<std::uint64_t> cache_write_5m;
  std::optional<std::uint64_t> cache_write_1h;
  std::optional<std::uint64_t> reasoning;
  std::optional<double> cost_usd;
};
ORVEX_JSON_RECORD(UsageMeasurement,
    json::field("identity", &UsageMeasurement::identity),
    json::field("timestamp", &UsageMeasurement::timestamp, json::omit_absent),
    json::field("scope", &UsageMeasurement::scope),
    json::field("model", &UsageMeasurement::model, json::omit_absent),
    json::field("uncachedInput", &UsageMeasurement::uncached_input, json::omit_absent),
    json::field("input", &UsageMeasurement::input, json::omit_absent),
    json::field("output", &UsageMeasurement::output, json::omit_absent),
    json::field("cacheRead", &UsageMeasurement::cache_read, json::omit_absent),
    json::field("cacheWrite", &UsageMeasurement::cache_write, json::omit_absent),
    json::field("cacheWrite5m", &UsageMeasurement::cache_write_5m, json::omit_absent),
    json::field("cacheWrite1h", &UsageMeasurement::cache_write_1h, json::omit_absent),
    json::field("reasoning", &UsageMeasurement::reasoning, json::omit_absent),
    json::field("costUsd", &UsageMeasurement::cost_usd, json::omit_absent));

enum class SubmitMode { quiet, noisy };
ORVEX_JSON_ENUM(SubmitMode, {SubmitMode::quiet, "quiet"}, {SubmitMode::noisy, "noisy"});

// With no `foreground` the object is still written, holding a null, so the key is there either
// way.
struct PtyStatus {
  std::optional<std::string> foreground;
};
ORVEX_JSON_RECORD(PtyStatus, json::field("foreground", &PtyStatus::foreground));

// A message put into a conversation, placed by the assistant text it came after rather than by an
// index. Text alone can be ambiguous: if the assistant said "Done." twice, it fits two places, and
// the occurrence number tells which one is meant.
struct OmpInterjection {
  std::string id;
  std::string after_assistant_text;
  std::uint64_t after_occurrence = 0;
  // The same anchor in a second form, with its own occurrence number. Texts that differ in one
  // form may be equal in the other, so the two numbers can differ and each must be used only with
  // its own text.
  std::string after_assistant_text_concat;
  std::uint64_t after_concat_occurrence = 0;
  // The text on the other side of the message, in the same two forms. Unlike the preceding text it
  // may be absent, and is then written as null.
  std::optional<std::string> following_assistant_text;
  std::optional<std::string> following_assistant_text_concat;
  std::string text;
  std::string custom_type;
  std::optional<std::string> severity;
};
ORVEX_JSON_RECORD(OmpInterjection,
    json::field("id", &OmpInterjection::id),
    json::field("afterAssistantText", &OmpInterjection::after_assistant_text),
    json::field("afterOccurrence", &OmpInterjection::after_occurrence),
    json::field("afterAssistantTextConcat", &OmpInterjection::after_assistant_text_concat),
    json::field("afterConcatOccurrence", &OmpInterjection::after_concat_occurrence),
    json::field("followingAssistantText", &OmpInterjection::following_assistant_text),
    json::field("followingAssistantTextConcat", &OmpInterjection::following_assistant_text_concat),
    json::field("text", &OmpInterjection::text),
    json::field("customType", &OmpInterjection::custom_type),
    json::field("severity", &OmpInterjection::severity));

// An assistant text in the two forms that OmpInterjection uses for its anchors, `text` and
// `concat`; compare like with like.
struct OmpAssistantText {
  std::string text;
  std::string concat;
};
ORVEX_JSON_RECORD(OmpAssistantText,
    json::field("text", &OmpAssistantText::text),
    json::field("concat", &OmpAssistantText::concat));

// A snapshot of a set-up job. A fresh one has `done` false and no prompt, error or machine, which
// reads as a job still under way. The type does not tie these fields together, so the code that
// fills it must keep `done` in agreement with `error` and `machine`. Absent values are written as
// null.
struct SshJobStatus {
  std::string id;
  std::string message;
  std::optional<SshPrompt> prompt;
  bool done = false;
  std::optional<std::string> error;
  std::optional<RemoteMachine> machine;
};
ORVEX_JSON_RECORD(SshJobStatus,
    json::field("id", &SshJobStatus::id),
    json::field("message", &SshJobStatus::message),
    json::field("prompt", &SshJobStatus::prompt),
    json::field("done", &SshJobStatus::done),
    json::field("error", &SshJobStatus::error),
    json::field("machine", &SshJobStatus::machine));

}  // namespace orvex::records
