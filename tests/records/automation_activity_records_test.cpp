// Automations, activity, agent tool and usage results, and ActivityWatch's
// replies: one table per record family.
#include <gtest/gtest.h>

#include <cmath>

#include "records/activity_records.h"
#include "records/activitywatch_replies.h"
#include "records/agent_tool_records.h"
#include "records/automation_records.h"
#include "record_rows.h"
#include "support/env_guard.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::Row;
using testing::written;

const std::string kUpsertHead =
    R"({"id":"a","name":"N","prompt":"P","harness":"claude","model":"m","cwd":"/c","workspaceMode":"current",)"
    R"("runtimeMode":"r","scheduleKind":"daily","minute":0,"time":"09:00","dayOfWeek":1,)"
    R"("missedRunGraceMinutes":5,"nextRunAt":7)";

TEST(AutomationRecords, UpsertStoredFormTriggersAndRuns) {
  const std::string upsert_defaults =
      R"(ok {"id":"a","name":"N","prompt":"P","harness":"claude","model":"m","modelSettings":{},"cwd":"/c",)"
      R"("workspaceMode":"current","worktreeCwd":"","sessionFolderId":"","reuseSession":false,"operatorMode":false,)"
      R"("runtimeMode":"r","triggerKind":"time","triggerEvent":"","scheduleKind":"daily","minute":0,"time":"09:00",)"
      R"("dayOfWeek":1,"cron":"","triggers":null,"missedRunGraceMinutes":5,"enabled":true,"nextRunAt":7})";
  expect_rows<AutomationUpsert>({
      {"tree", kUpsertHead + "}", upsert_defaults},
      {"tree", kUpsertHead + R"(,"triggers":null})", upsert_defaults},
      {"tree", kUpsertHead + R"(,"modelSettings":[]})", "err invalid type: sequence, expected a map"},
      {"tree", kUpsertHead + R"(,"modelSettings":{"effort":3}})", "err invalid type: integer `3`, expected a string"},
      {"tree", kUpsertHead + R"(,"triggers":[{"id":1,"kind":"time"}]})",
       "err invalid type: integer `1`, expected a string"},
  });
  // The stored form needs what the upsert may leave out.
  const std::string stored_head = kUpsertHead + R"(,"createdAt":1,"updatedAt":2)";
  expect_rows<Automation>({
      {"text", stored_head + R"(,"enabled":true})", "err missing field `reuseSession` at line 1 column 266"},
      {"text", stored_head + R"(,"reuseSession":true})", "err missing field `enabled` at line 1 column 271"},
      {"text", stored_head + R"(,"reuseSession":false,"enabled":false,"triggers":[{"kind":"github"}]})",
       R"(ok {"id":"a","name":"N","prompt":"P","harness":"claude","model":"m","modelSettings":{},"cwd":"/c",)"
       R"("workspaceMode":"current","worktreeCwd":"","sessionFolderId":"","reuseSession":false,"operatorMode":false,)"
       R"("runtimeMode":"r","triggerKind":"time","triggerEvent":"","scheduleKind":"daily","minute":0,"time":"09:00",)"
       R"("dayOfWeek":1,"cron":"","triggers":[{"id":"","kind":"github","event":"","scheduleKind":"weekdays",)"
       R"("minute":0,"time":"09:00","dayOfWeek":1,"cron":"","repos":[],"repo":"","branch":"","actor":"anyone"}],)"
       R"("missedRunGraceMinutes":5,"enabled":false,"nextRunAt":7,"createdAt":1,"updatedAt":2})"},
  });
  expect_rows<AutomationTrigger>({
      {"tree", R"({})", "err missing field `kind`"},
      {"tree", R"(["t","jira"])",
       R"(ok {"id":"t","kind":"jira","event":"","scheduleKind":"weekdays","minute":0,"time":"09:00","dayOfWeek":1,)"
       R"("cron":"","repos":[],"repo":"","branch":"","actor":"anyone"})"},
      {"tree", R"({"kind":"github","repos":"a/b"})", "err invalid type: string \"a/b\", expected a sequence"},
  });
  const std::string run_min = R"({"id":"r","automationId":"a","trigger":"manual","scheduledFor":1,"createdAt":2,"status":"pending"})";
  expect_rows<AutomationRun>({
      {"text", run_min, "ok " + run_min},
      {"text", R"(["r","a","event",1,2,null,null,"running",null,null])",
       R"(ok {"id":"r","automationId":"a","trigger":"event","scheduledFor":1,"createdAt":2,"status":"running"})"},
      {"text", R"(["r","a","event",1,2,null,null,"running",null])",
       "err invalid length 9, expected struct AutomationRun with 14 elements at line 1 column 46"},
  });
}

TEST(ActivityRecords, EventsAndWrittenShapes) {
  const std::string event = R"({"kind":"prompt","blockId":"b","sessionId":"s","harness":"claude","at":5)";
  expect_rows<ActivityEventInput>({
      {"tree", event + R"(,"cwd":"/c","durationMs":null})",
       R"(ok {"kind":"prompt","blockId":"b","sessionId":"s","harness":"claude","model":"","cwd":"/c","title":"",)"
       R"("text":"","at":5,"durationMs":null,"tzOffsetMin":null})"},
      {"tree", event + "}", "err missing field `cwd`"},
      {"tree", event + R"(,"cwd":"/c","model":null})", "err invalid type: null, expected a string"},
      {"tree", R"({"kind":"prompt","blockId":"b","sessionId":"s","harness":"h","cwd":"/c","at":1.5})",
       "err invalid type: floating point `1.5`, expected i64"},
      {"tree", R"({"kind":"prompt","blockId":"b","sessionId":"s","harness":"h","cwd":"/c","at":9223372036854775808})",
       "err invalid value: integer `9223372036854775808`, expected i64"},
      {"tree", R"(["turn","b","s","h","m","/c","t","x",3])",
       R"(ok {"kind":"turn","blockId":"b","sessionId":"s","harness":"h","model":"m","cwd":"/c","title":"t",)"
       R"("text":"x","at":3,"durationMs":null,"tzOffsetMin":null})"},
  });
  EXPECT_EQ(written(ActivityEvent{1, 2, "turn", "s", "h", "m", "/c", {}, "T", "x", {}}),
            R"({"id":1,"ts":2,"kind":"turn","sessionId":"s","harness":"h","model":"m","cwd":"/c","title":"T","text":"x"})");
  NotesAgentStatus idle;
  idle.phase = NotesAgentPhase::idle;
  EXPECT_EQ(written(idle),
            R"({"phase":"idle","enabled":false,"engine":"agy","today":{"calls":0,"notes":0,"failures":0}})");
  auto device = json::to_value(PhoneDevice{"d", "Phone", 4});
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(json::to_text(*device), R"({"device":"d","lastSync":4,"name":"Phone"})");
  EXPECT_EQ(written(ActivityWatchSummary{false, "down", false, 0, {}, {}, false, {}, {}, 0}),
            R"({"available":false,"error":"down","hasAfk":false,"activeMs":0,"activeSpans":[],"apps":[],)"
            R"("hasWeb":false,"sites":[],"meetings":[],"meetingMs":0})");
}

TEST(ActivityWatchReplies, BucketsEventsAndPaths) {
  auto buckets = read_activitywatch_buckets(
      R"({"aw-watcher-window_PC":{"type":"currentwindow","hostname":"PC","created":"x"},)"
      R"("aw-watcher-afk_other":{"type":"afkstatus","hostname":"other"},"odd":{}})");
  ASSERT_TRUE(buckets.ok()) << buckets.error();
  EXPECT_EQ(buckets->at("odd").type, "");
  EXPECT_EQ(activitywatch_buckets_of_type(*buckets, "currentwindow", "pc"),
            std::vector<std::string>{"aw-watcher-window_PC"});
  // No bucket of the type on this host: every bucket of the type.
  EXPECT_EQ(activitywatch_buckets_of_type(*buckets, "afkstatus", "pc"),
            std::vector<std::string>{"aw-watcher-afk_other"});
  for (std::string body : {R"([])", R"({"b":{"type":null}})", "not json"}) {
    auto bad = read_activitywatch_buckets(body);
    ASSERT_FALSE(bad.ok()) << body;
    EXPECT_TRUE(bad.error().starts_with("ActivityWatch sent an unexpected response: ")) << bad.error();
  }
  EXPECT_EQ(read_activitywatch_buckets("[]").error(),
            "ActivityWatch sent an unexpected response: invalid type: sequence, expected a map at line 1 column 0");

  auto events = read_activitywatch_events(
      R"([{"timestamp":"2024-01-01T00:00:00Z","duration":1,"data":{"app":"x"}},["2024-01-02T00:00:00Z"]])");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].duration, 1.0);
  EXPECT_EQ(events[1].duration, 0.0);
  EXPECT_TRUE(events[1].data.is_null());
  EXPECT_TRUE(read_activitywatch_events(R"([{"timestamp":"t","duration":null}])").empty());
  EXPECT_TRUE(read_activitywatch_events(R"([{"timestamp":5}])").empty());
  EXPECT_TRUE(read_activitywatch_events(R"([[]])").empty());

  EXPECT_EQ(activitywatch_events_path("aw-watcher-window_my host/é~", 1704067200123, 1704070800000),
            "/buckets/aw-watcher-window_my%20host%2F%C3%A9~/events?start=2024-01-01T00:00:00.123Z"
            "&end=2024-01-01T01:00:00.000Z&limit=-1");
  {
    test::EnvGuard env;
    env.set("COMPUTERNAME", "WORKSTATION");
    EXPECT_EQ(activitywatch_host_name(), "WORKSTATION");
  }
  {
    test::EnvGuard env;
    env.unset("COMPUTERNAME");
    EXPECT_FALSE(activitywatch_host_name().empty());
  }
}

TEST(AgentToolRecords, ResultsAndUsage) {
  expect_rows<PiUsageProvider>({
      {"tree", R"("openai-codex")", R"(ok "openai-codex")"},
      {"tree", R"("x")", "err unknown variant `x`, expected `anthropic` or `openai-codex`"},
      {"tree", R"({})", "err invalid value: map, expected map with a single key"},
      {"tree", "true", "err invalid type: boolean `true`, expected string or map"},
  });
  EXPECT_EQ(written(known_identity(AccountIdentity{})), "null");
  EXPECT_EQ(written(known_identity(AccountIdentity{"a@b", {}, {}, {}})),
            R"({"email":"a@b","name":null,"plan":null,"organization":null})");
  EXPECT_EQ(written(UsageMeasurement{"m1", {}, UsageScope::session_cumulative, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}),
            R"({"identity":"m1","scope":"session-cumulative"})");
  EXPECT_EQ(written(DevinUsageResult{"unavailable", 401, {}, "signed out"}),
            R"({"status":"unavailable","httpStatus":401,"usage":null,"error":"signed out"})");
  EXPECT_EQ(written(PiUsageResult::ok({UsageWindow{NAN, 300, {}}, {}})),
            R"({"status":"ok","windows":{"session":{"usedPercent":null,"windowMinutes":300,"resetsAt":null},"weekly":null}})");
  EXPECT_EQ(written(PiUsageResult::unavailable("Sign in first")), R"({"status":"unavailable","message":"Sign in first"})");
  EXPECT_EQ(written(std::optional<SubmitMode>()), "null");
  EXPECT_EQ(written(SubmitMode::quiet), R"("quiet")");
  EXPECT_EQ(written(PtyStatus{}), R"({"foreground":null})");
  EXPECT_EQ(written(HarnessResolved{"/bin/x", {}}), R"({"path":"/bin/x","args":null})");
  EXPECT_EQ(written(SshJobStatus{"j", "Connecting", {}, false, {}, {}}),
            R"({"id":"j","message":"Connecting","prompt":null,"done":false,"error":null,"machine":null})");
}

}  // namespace
}  // namespace orvex::records
