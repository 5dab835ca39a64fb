// The definitions store on a real orvex.db: the reader of stored definitions,
// the save's rules and tidying, the trigger step, the listing and the delete.
#include <gtest/gtest.h>

#include "automations/automation_fixture.h"
#include "automations/automation_triggers.h"
#include "records/record_rows.h"

namespace orvex::automations::testing {
namespace {

using records::AutomationTrigger;
using records::testing::expect_rows;

// Has no closing brace: a user appends the two required keys still absent, reuseSession and
// enabled, and then closes it. Its 253 bytes are part of the columns expected below.
const std::string kStoredHead =
    R"({"id":"a","name":"N","prompt":"P","harness":"claude","model":"m","cwd":"/c","workspaceMode":"current",)"
    R"("runtimeMode":"auto","scheduleKind":"daily","minute":0,"time":"09:00","dayOfWeek":1,)"
    R"("missedRunGraceMinutes":5,"nextRunAt":7,"createdAt":1,"updatedAt":2)";

TEST(AutomationDefinitionText, ReadingMessages) {
  // Columns count from 1 and show where reading stopped. A repeated key fails at the key itself:
  // 253 for the head, 21 for reuseSession, 15 for enabled and 9 for the second minute make 298,
  // before its bad value 5.0 is looked at. A missing key is noticed only at the closing brace, 253
  // + 16 = 269. Keys match by case, so Name is passed over as unknown and id is the first one
  // missed. 9223372036854775808 is one more than the largest int64.
  expect_rows<Automation>({
      {"text", kStoredHead + R"(,"enabled":true})", "err missing field `reuseSession` at line 1 column 269"},
      {"text", kStoredHead + R"(,"reuseSession":false,"enabled":true,"minute":5.0})",
       "err duplicate field `minute` at line 1 column 298"},
      {"text", R"({"minute":5.0})", "err invalid type: floating point `5.0`, expected i64 at line 1 column 13"},
      {"text", R"({"nextRunAt":9223372036854775808})",
       "err invalid value: integer `9223372036854775808`, expected i64 at line 1 column 32"},
      {"text", R"({"modelSettings":{"a":1}})", "err invalid type: integer `1`, expected a string at line 1 column 23"},
      {"text", R"({"modelSettings":null})", "err invalid type: null, expected a map at line 1 column 21"},
      {"text", R"({"name":"a","name":"b"})", "err duplicate field `name` at line 1 column 18"},
      {"text", kStoredHead + R"(,"reuseSession":false,"enabled":true} x)", "err trailing characters at line 1 column 292"},
      {"text", R"({"Name":"N"})", "err missing field `id` at line 1 column 12"},
      {"text", R"({"id":"a","cwd":"/c"})", "err missing field `name` at line 1 column 21"},
      {"text", R"("text")", "err invalid type: string \"text\", expected struct Automation at line 1 column 6"},
  });
}

// A definition without a list of triggers, or with null there, gets one trigger made from its
// top-level schedule fields. An empty list is a real answer and stays empty.
TEST(AutomationDefinitionText, TriggersAbsentNullOrEmpty) {
  const std::string base = kStoredHead + R"(,"reuseSession":false,"enabled":true,"cron":"0 21 * * *")";
  for (const std::string& triggers : {std::string(), std::string(R"(,"triggers":null)")}) {
    auto read = automation_from_definition_json(base + triggers + "}");
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->triggers->size(), 1u);
    // The id is the automation's own with :legacy added, so reading the same definition again
    // gives the same trigger id.
    EXPECT_EQ(json_of(read->triggers->front()),
              R"({"id":"a:legacy","kind":"time","event":"daily","scheduleKind":"daily","minute":0,"time":"09:00",)"
              R"("dayOfWeek":1,"cron":"0 21 * * *","repos":[],"repo":"","branch":"","actor":"anyone"})");
  }
  auto empty = automation_from_definition_json(base + R"(,"triggers":[]})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->triggers->empty());
  EXPECT_EQ(automation_from_definition_json(base + R"(,"triggers":[],"lastRunAt":null})")->last_run_at, std::nullopt);
}

TEST(AutomationUpsertArgument, OptionalKeysOfTheUpsert) {
  const std::string head =
      R"({"id":"a","name":"N","prompt":"P","harness":"claude","model":"m","cwd":"/c","workspaceMode":"current",)"
      R"("runtimeMode":"auto","scheduleKind":"daily","minute":0,"time":"09:00","dayOfWeek":1,)"
      R"("missedRunGraceMinutes":5,"nextRunAt":7)";
  // The store owns createdAt and lastRunAt, so the upsert passes over them even with values of the
  // wrong type. reuseSession and enabled may be absent here, with false and true as defaults,
  // though a stored definition must have both. Absent triggers stay unset, which a save treats
  // differently from an empty list.
  auto read = json::from_json<AutomationUpsert>(head + R"(,"createdAt":"x","lastRunAt":[]})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->reuse_session);
  EXPECT_TRUE(read->enabled);
  EXPECT_TRUE(read->model_settings.empty());
  EXPECT_FALSE(read->triggers.has_value());
}

TEST_F(AutomationTest, SaveRulesInOrder) {
  // A case changes an otherwise valid upsert and names the message of the first rule it breaks, or
  // saved.
  struct Case {
    std::string what;
    std::function<void(AutomationUpsert&)> change;
    std::string expected;
  };
  const std::string five = "Use five fields: minute, hour, day of month, month, weekday.";
  const std::vector<Case> cases = {
      {"id with a dot", [](auto& a) { a.id = "a.b"; }, "Invalid automation id"},
      {"empty id", [](auto& a) { a.id = ""; }, "Invalid automation id"},
      {"201-byte name", [](auto& a) { a.name = std::string(201, 'n'); }, "Automation name is required and must be under 200 characters."},
      {"padded 195-byte name", [](auto& a) { a.name = std::string(195, 'n') + std::string(10, ' '); }, "Automation name is required and must be under 200 characters."},
      {"101 two-byte letters", [](auto& a) { for (int i = 0; i < 101; ++i) a.name += "é"; }, "Automation name is required and must be under 200 characters."},
      {"blank name", [](auto& a) { a.name = " \u3000"; }, "Automation name is required and must be under 200 characters."},
      {"blank prompt", [](auto& a) { a.prompt = "  \n"; }, "Automation prompt is required."},
      {"long prompt", [](auto& a) { a.prompt = std::string(1'000'001, 'p'); }, "Automation prompt is required."},
      {"blank cwd", [](auto& a) { a.cwd = " "; }, "Choose a project for this automation."},
      {"Current", [](auto& a) { a.workspace_mode = "Current"; }, "Invalid automation workspace mode."},
      {" current", [](auto& a) { a.workspace_mode = " current"; }, "Invalid automation workspace mode."},
      {"existing blank", [](auto& a) { a.workspace_mode = "existing"; a.worktree_cwd = "  "; }, "Choose an existing worktree for this automation."},
      {"81-byte folder", [](auto& a) { a.session_folder_id = std::string(81, 'f'); }, "Invalid automation session folder."},
      {"run mode", [](auto& a) { a.runtime_mode = "default"; }, "Invalid automation run mode."},
      {"trigger kind", [](auto& a) { a.trigger_kind = "Time"; }, "Invalid automation trigger."},
      {"trigger event", [](auto& a) { a.trigger_event = std::string(201, 'e'); }, "Invalid automation trigger event."},
      {"schedule", [](auto& a) { a.schedule_kind = "monthly"; }, "Invalid automation schedule."},
      {"custom cron", [](auto& a) { a.schedule_kind = "custom"; a.cron = "0 9 * *"; }, five},
      {"minute 60 of custom", [](auto& a) { a.schedule_kind = "custom"; a.cron = "* * * * *"; a.minute = 60; }, "Invalid automation time."},
      {"weekday 7 of github", [](auto& a) { a.trigger_kind = "github"; a.day_of_week = 7; }, "Invalid automation time."},
      {"24:00", [](auto& a) { a.time = "24:00"; }, "Invalid automation time."},
      {"minute -1", [](auto& a) { a.minute = -1; }, "Invalid automation time."},
      {"grace 43201", [](auto& a) { a.missed_run_grace_minutes = 43'201; }, "Invalid missed-run grace period."},
      {"grace -1", [](auto& a) { a.missed_run_grace_minutes = -1; }, "Invalid missed-run grace period."},
      {"next run now", [](auto& a) { a.next_run_at = kNow; a.enabled = false; }, "The next automation run must be in the future."},
      // The first failing rule wins.
      {"bad id and name", [](auto& a) { a.id = " "; a.name = ""; }, "Invalid automation id"},
      {"bad schedule and time", [](auto& a) { a.schedule_kind = "x"; a.time = "9:00"; }, "Invalid automation schedule."},
      // Accepted edges.
      {"200-byte name", [](auto& a) { a.name = std::string(200, 'n'); }, "saved"},
      {"100 two-byte letters", [](auto& a) { a.name.clear(); for (int i = 0; i < 100; ++i) a.name += "é"; }, "saved"},
      {"80-byte folder", [](auto& a) { a.session_folder_id = std::string(80, 'f'); }, "saved"},
      {"grace 43200", [](auto& a) { a.missed_run_grace_minutes = 43'200; }, "saved"},
      {"next run now + 1", [](auto& a) { a.next_run_at = kNow + 1; }, "saved"},
      {"daily with a bad cron", [](auto& a) { a.cron = "not cron"; }, "saved"},
  };
  for (const Case& c : cases) {
    // One id serves the whole table, so the accepted saves overwrite a single row and the count
    // below is 1.
    AutomationUpsert a = upsert("edge");
    c.change(a);
    EXPECT_EQ(error_of_save(a), c.expected) << c.what;
  }
  // Only the accepted saves wrote and announced anything.
  EXPECT_EQ(cli("SELECT count(*) FROM automations"), "1\n");
  // Six cases expect saved and each announces one change; the refused ones announce none.
  EXPECT_EQ(changes(), 6u);
}

TEST_F(AutomationTest, SaveTidiesAndKeepsWhatTheStoreOwns) {
  AutomationUpsert a = upsert();
  a.name = "  Nightly  ";
  a.prompt = "  Check  ";
  a.trigger_event = " push ";
  a.session_folder_id = " f ";
  // With workspace_mode at current the worktree is stored empty; the second save below, in the
  // mode existing, keeps it trimmed.
  a.worktree_cwd = "/w";
  a.cron = "  0  21 * *\t1-5 ";
  Automation first = saved(a, kNow);
  EXPECT_EQ(first.name, "Nightly");
  // The prompt is checked for being blank but stored with its spaces, unlike the name, the event
  // and the folder.
  EXPECT_EQ(first.prompt, "  Check  ");
  EXPECT_EQ(first.trigger_event, "push");
  EXPECT_EQ(first.session_folder_id, "f");
  EXPECT_EQ(first.worktree_cwd, "");
  EXPECT_EQ(first.cron, "0 21 * * 1-5");
  EXPECT_EQ(first.created_at, kNow);
  EXPECT_EQ(first.updated_at, kNow);
  // Never run: 26 keys, the last-run ones left out.
  auto keys = nlohmann::json::parse(cli("SELECT definition_json FROM automations")).size();
  EXPECT_EQ(keys, 26u);
  EXPECT_EQ(cli("SELECT enabled, next_run_at, updated_at FROM automations"),
            "1|" + std::to_string(kNow + 60'000) + "|" + std::to_string(kNow) + "\n");

  // A run between the two saves fills the last-run fields. An upsert doesn't carry them, so the
  // second save has to take them and created_at from the stored row.
  ASSERT_TRUE(automations_store_run_now(&events_, *store_, "a1", kNow + 2).ok());
  a.workspace_mode = "existing";
  a.worktree_cwd = " /w ";
  a.enabled = false;
  Automation second = saved(a, kNow + 5);
  EXPECT_EQ(second.created_at, kNow);
  EXPECT_EQ(second.updated_at, kNow + 5);
  EXPECT_EQ(second.last_run_at, kNow + 2);
  EXPECT_EQ(second.last_run_status, "pending");
  EXPECT_EQ(second.worktree_cwd, "/w");
  EXPECT_EQ(cli("SELECT enabled FROM automations"), "0\n");
  // The shell's output ends in a newline, so it is cut to the length of the expected text. What a
  // save answers is what it stored.
  EXPECT_EQ(json_of(second), cli("SELECT definition_json FROM automations").substr(0, json_of(second).size()));
}

TEST_F(AutomationTest, TriggerStep) {
  struct Case {
    std::string what;
    std::vector<AutomationTrigger> triggers;
    std::string expected;
  };
  // The defaults of a trigger other than its kind are valid, so a case fails only for what it
  // changes.
  auto github = [] {
    AutomationTrigger t;
    t.kind = "github";
    return t;
  };
  auto with = [&](auto change) {
    AutomationTrigger t = github();
    change(t);
    return t;
  };
  // The kind is checked before the event, and lengths are counted with the spaces: 199 letters and
  // two spaces make 201 and fail. The schedule and time rules hold for a github trigger too. 50
  // repos pass even when blank and 51 fail; 20 triggers pass and 21 fail. A bad second trigger
  // refuses the whole save, however good the first.
  const std::vector<Case> cases = {
      {"Time", {with([](auto& t) { t.kind = "Time"; })}, "Invalid automation trigger."},
      {" time", {with([](auto& t) { t.kind = " time"; })}, "Invalid automation trigger."},
      {"bad kind, long event", {with([](auto& t) { t.kind = "x"; t.event = std::string(300, 'e'); })}, "Invalid automation trigger."},
      {"201-byte event", {with([](auto& t) { t.event = std::string(201, 'e'); })}, "Invalid automation trigger event."},
      {"199 bytes and two spaces", {with([](auto& t) { t.event = std::string(199, 'e') + "  "; })}, "Invalid automation trigger event."},
      {"51 repos", {with([](auto& t) { t.repos.assign(51, "o/r"); })}, "Invalid automation trigger event."},
      {"401-byte repo entry", {with([](auto& t) { t.repos = {std::string(401, 'r')}; })}, "Invalid automation trigger event."},
      {"monthly", {with([](auto& t) { t.schedule_kind = "monthly"; })}, "Invalid automation schedule."},
      {"custom, empty cron", {with([](auto& t) { t.schedule_kind = "custom"; })}, "Use five fields: minute, hour, day of month, month, weekday."},
      {"minute 60", {with([](auto& t) { t.minute = 60; })}, "Invalid automation time."},
      {"minute -1", {with([](auto& t) { t.minute = -1; })}, "Invalid automation time."},
      {"weekday 7", {with([](auto& t) { t.day_of_week = 7; })}, "Invalid automation time."},
      {"9:00", {with([](auto& t) { t.time = "9:00"; })}, "Invalid automation time."},
      {"second one bad", {github(), with([](auto& t) { t.time = "12:60"; })}, "Invalid automation time."},
      {"21 triggers", std::vector<AutomationTrigger>(21, github()), "Too many automation triggers."},
      {"20 triggers", std::vector<AutomationTrigger>(20, github()), "saved"},
      {"200-byte event, 50 repos", {with([](auto& t) { t.event = std::string(200, 'e'); t.repos.assign(50, " "); })}, "saved"},
      {"empty list", {}, "saved"},
  };
  for (const Case& c : cases) {
    AutomationUpsert a = upsert("t");
    a.triggers = c.triggers;
    EXPECT_EQ(error_of_save(a), c.expected) << c.what;
  }
  // A refused save leaves the stored definition as the last accepted one.
  EXPECT_EQ(nlohmann::json::parse(cli("SELECT definition_json FROM automations WHERE id = 't'"))["triggers"].size(), 0u);
}

TEST_F(AutomationTest, TriggersAreTidiedAndGetIds) {
  AutomationUpsert a = upsert();
  AutomationTrigger only_kind;
  only_kind.kind = "github";
  AutomationTrigger padded;
  padded.kind = "time";
  // This id stays as it is, spaces included, whereas the blank one further down is replaced by a
  // generated id.
  padded.id = " x ";
  padded.event = " daily ";
  // A blank actor becomes anyone, while " Anyone " further down is trimmed and keeps its capital.
  padded.actor = "   ";
  padded.repo = " o/r ";
  padded.branch = " main ";
  // Entries are trimmed and empty ones dropped, but doubles stay, leaving two of the three.
  padded.repos = {" o/r ", "", "o/r"};
  padded.cron = "  0  21 * * 1-5 ";
  AutomationTrigger anyone = only_kind;
  anyone.id = "   ";
  anyone.actor = " Anyone ";
  a.triggers = std::vector{only_kind, padded, anyone};
  Automation stored = saved(a);
  const auto& t = *stored.triggers;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].id.size(), 36u);
  // Counting from 0, character 14 of a UUID holds its version, here 4 for a random one.
  EXPECT_EQ(t[0].id[14], '4');
  EXPECT_EQ(json_of(t[0]).substr(45),
            R"("kind":"github","event":"","scheduleKind":"weekdays","minute":0,"time":"09:00","dayOfWeek":1,)"
            R"("cron":"","repos":[],"repo":"","branch":"","actor":"anyone"})");
  EXPECT_EQ(json_of(t[1]),
            R"({"id":" x ","kind":"time","event":"daily","scheduleKind":"weekdays","minute":0,"time":"09:00",)"
            R"("dayOfWeek":1,"cron":"0 21 * * 1-5","repos":["o/r","o/r"],"repo":"o/r","branch":"main","actor":"anyone"})");
  EXPECT_EQ(t[2].actor, "Anyone");
  EXPECT_NE(t[2].id, t[0].id);
  // The ids stay on a later save; no list stores the legacy trigger.
  a.triggers = stored.triggers;
  EXPECT_EQ(saved(a).triggers->at(0).id, t[0].id);
  // No list at all differs from an empty one: the answer gets the trigger made from the schedule
  // fields, with its id taken from a1.
  a.triggers.reset();
  a.trigger_event = "";
  EXPECT_EQ(saved(a).triggers->at(0).id, "a1:legacy");
}

TEST_F(AutomationTest, ListingOrderLegacyAndUnreadableRows) {
  // b is saved before a with the same time, so the expected order shows that ids break a tie.
  saved(upsert("b"), kNow);
  saved(upsert("a"), kNow);
  saved(upsert("c"), kNow + 1);
  // A row written before lists existed, and one that no longer reads.
  cli("INSERT INTO automations VALUES ('old', '" + kStoredHead + R"(,"reuseSession":false,"enabled":true})" +
      "', 1, 7, 0);"
      "INSERT INTO automations VALUES ('broken', '{\"id\":\"broken\"}', 1, 7, 5);");
  auto list = automations_store_list(*store_);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> ids;
  for (const auto& a : *list) ids.push_back(a.id);
  // The latest save comes first, then ids in order. The second a is the row old, listed under the
  // id inside its JSON, and broken is left out instead of failing the list.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b", "a"}));
  EXPECT_EQ(list->back().triggers->front().id, "a:legacy");
  // The legacy trigger exists only in what is read; listing doesn't write it back to the row.
  EXPECT_EQ(cli("SELECT instr(definition_json, 'triggers') FROM automations WHERE id = 'old'"), "0\n");
  // Saving over the unreadable row answers the reader's message.
  EXPECT_EQ(error_of_save(upsert("broken")), "missing field `name` at line 1 column 15");
  // These are the three saves at the top; rows put in through the shell and the failed save
  // announce nothing.
  EXPECT_EQ(changes(), 3u);
}

TEST_F(AutomationTest, DeleteTakesRunsAndClaimsAlong) {
  saved(upsert("a1"));
  saved(upsert("a2"));
  ASSERT_TRUE(automations_store_run_now(&events_, *store_, "a1", kNow).ok());
  cli("INSERT INTO automation_event_claims VALUES ('a1', 'k', 1)");
  EXPECT_TRUE(automations_store_delete(&events_, *store_, "a1").ok());
  // The three counts are joined into one text: 1 for a2, then no runs and no claims.
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM automations) || (SELECT count(*) FROM automation_runs) || "
                "(SELECT count(*) FROM automation_event_claims)"),
            "100\n");
  const size_t before = changes();
  EXPECT_TRUE(automations_store_delete(&events_, *store_, "unknown").ok());
  // Deleting a well-formed id that isn't there succeeds and is announced all the same; the badly
  // formed ones below are refused without a change event.
  EXPECT_EQ(changes(), before + 1);
  for (const std::string id : {"", "a b", "a.b", "é"}) {
    EXPECT_EQ(automations_store_delete(&events_, *store_, id).error(), "Invalid automation id") << id;
  }
  EXPECT_EQ(changes(), before + 1);
}

TEST_F(AutomationTest, SchemaOfTheThreeTables) {
  // No save comes first: opening the store in SetUp is enough to make the tables and indexes.
  const std::string schema = cli(".schema");
  for (const char* name : {"CREATE TABLE automations", "CREATE TABLE automation_runs",
                           "CREATE TABLE automation_event_claims", "automations_due_idx",
                           "automation_runs_history_idx"}) {
    EXPECT_NE(schema.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace orvex::automations::testing
