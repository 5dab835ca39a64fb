// Automation upsert arrays, triggers in their short forms, event claims and
// the trigger derived from the single-trigger fields.
#include <gtest/gtest.h>

#include "records/automation_records.h"
#include "record_rows.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

// The upsert's 24 elements in order, cut after `n`.
std::string upsert_array(std::size_t n) {
  // Positions count from 0 and matter to the other tests: 13 is the trigger kind, 16 the minute,
  // 20 the null trigger list and 23 the next run time.
  const std::vector<std::string> all = {
      R"("a")", R"("N")", R"("P")", R"("claude")", R"("m")", "{}", R"("/c")", R"("worktree")", R"("")", R"("")",
      "false", "false", R"("auto")", R"("time")", R"("")", R"("weekdays")", "0", R"("09:00")", "1",
      R"("0 21 * * *")", "null", "720", "true", "99"};
  std::string out = "[";
  // Indexes without a check, so n may be at most 24; 0 gives an empty array. The comma goes before
  // every element but the first.
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + all[i];
  return out + "]";
}

// The length in these errors is the position of the first absent element that has no default, not
// the number of elements sent. With ten sent, positions 10 and 11 are filled in and 12 is not, so
// the error says 12; with 22 sent, position 22 is filled in and 23 is named.
TEST(AutomationClaims, UpsertArrayLengths) {
  expect_rows<AutomationUpsert>({
      {"tree", upsert_array(22), "err invalid length 23, expected struct AutomationUpsert with 24 elements"},
      {"tree", upsert_array(12), "err invalid length 12, expected struct AutomationUpsert with 24 elements"},
      {"tree", upsert_array(10), "err invalid length 12, expected struct AutomationUpsert with 24 elements"},
      {"tree", upsert_array(5), "err invalid length 6, expected struct AutomationUpsert with 24 elements"},
  });
  auto full = json::from_json<AutomationUpsert>(upsert_array(24));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->next_run_at, 99);
  // The null leaves the list unset, which effective_triggers tells apart from a list that is
  // present but empty.
  EXPECT_FALSE(full->triggers.has_value());
}

TEST(AutomationClaims, TriggersShortFormsAndRepos) {
  const std::string github_defaults =
      R"(ok {"id":"","kind":"github","event":"","scheduleKind":"weekdays","minute":0,"time":"09:00","dayOfWeek":1,)"
      R"("cron":"","repos":[],"repo":"","branch":"","actor":"anyone"})";
  // Only the kind is required: an absent key takes its default, but a null in its place is an
  // error. Integers must be written without a fraction, so 5.0 fails, while -1 passes because
  // reading checks the type and not the range of a minute.
  expect_rows<AutomationTrigger>({
      {"tree", R"(["", "github"])", github_defaults},
      {"tree", R"({"kind":"github"})", github_defaults},
      {"tree", R"([""])", "err invalid length 1, expected struct AutomationTrigger with 12 elements"},
      {"tree", R"({"kind":"github","repos":null})", "err invalid type: null, expected a sequence"},
      {"tree", R"({"kind":"time","minute":5.0})", "err invalid type: floating point `5.0`, expected i64"},
      {"tree", R"({"kind":"time","minute":-1})",
       R"(ok {"id":"","kind":"time","event":"","scheduleKind":"weekdays","minute":-1,"time":"09:00","dayOfWeek":1,)"
       R"("cron":"","repos":[],"repo":"","branch":"","actor":"anyone"})"},
  });
  expect_rows<std::vector<AutomationTrigger>>({
      {"tree", R"(["github"])", R"(err invalid type: string "github", expected struct AutomationTrigger)"},
  });
}

TEST(AutomationClaims, EventClaims) {
  // A claim has no defaults, so both the object and the array form must be complete. The last
  // integer is 2^63, one above the i64 maximum, and is reported as a bad value, where 5.5 is a bad
  // type.
  expect_rows<AutomationEventClaim>({
      {"tree", R"({"eventKey":"github:issue:o/r:1","eventKind":"github","event":"issue_opened","scheduledFor":5,"prompt":"p"})",
       R"(ok {"eventKey":"github:issue:o/r:1","eventKind":"github","event":"issue_opened","scheduledFor":5,"prompt":"p"})"},
      {"tree", R"({"eventKey":"k","eventKind":"github","event":"e","scheduledFor":5})", "err missing field `prompt`"},
      {"tree", R"(["k","github","e",5,"p"])",
       R"(ok {"eventKey":"k","eventKind":"github","event":"e","scheduledFor":5,"prompt":"p"})"},
      {"tree", R"(["k","github","e",5])", "err invalid length 4, expected struct AutomationEventClaim with 5 elements"},
      {"tree", R"(["k","github","e",5.5,"p"])", "err invalid type: floating point `5.5`, expected i64"},
      {"tree", R"(["k","github","e",9223372036854775808,"p"])",
       "err invalid value: integer `9223372036854775808`, expected i64"},
  });
}

TEST(AutomationClaims, LegacyTriggerWhenNoneAreListed) {
  auto upsert = json::from_json<AutomationUpsert>(upsert_array(24));
  ASSERT_TRUE(upsert.ok());
  // Differs from the 0 in the array, so the 15 below shows that the trigger is derived from the
  // record as it stands at the call.
  upsert->minute = 15;
  std::vector<AutomationTrigger> derived = effective_triggers(*upsert);
  ASSERT_EQ(derived.size(), 1u);
  // The id is the automation's own id "a" with ":legacy" added. The trigger event is empty here
  // and the kind is time, so the schedule kind "weekdays" becomes the event.
  EXPECT_EQ(written(derived[0]),
            R"({"id":"a:legacy","kind":"time","event":"weekdays","scheduleKind":"weekdays","minute":15,"time":"09:00",)"
            R"("dayOfWeek":1,"cron":"0 21 * * *","repos":[],"repo":"","branch":"","actor":"anyone"})");

  upsert->trigger_kind = "github";
  upsert->trigger_event = "issue_opened";
  EXPECT_EQ(legacy_trigger(*upsert).event, "issue_opened");
  EXPECT_EQ(legacy_trigger(*upsert).kind, "github");

  // A listed trigger, even one, replaces the legacy fields; an empty list is no trigger.
  upsert->triggers = std::vector<AutomationTrigger>{};
  EXPECT_TRUE(effective_triggers(*upsert).empty());
}

}  // namespace
}  // namespace orvex::records
