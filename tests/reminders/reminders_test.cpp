// Reminders on a real orvex.db: setting, clearing and listing them (all or
// none, with the change event), the service tick that marks them fired and
// decides which are notified, and the commands the windows coordinate with.
#include <string>
#include <vector>

#include "reminders/reminder_service.h"
#include "reminders/reminders_store.h"
#include "support/planning_fixture.h"
#include "support/recording_emitter.h"

namespace orvex::reminders {
namespace {

using session_store::testing::NJ;

constexpr std::int64_t kLater = 4102444800000;  // 2100-01-01

class RemindersTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
    states_.manage<ReminderService>(service_);
    for (const char* id : {"a", "b", "c"}) save(record(id));
  }
  std::size_t changes() const { return events_.named(kRemindersChanged).size(); }
  std::string table() { return cli("SELECT session_id, due_at, ifnull(fired_at, '-') FROM session_reminders ORDER BY 1"); }
  NJ listed() {
    auto answer = call("reminder_list");
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.ok ? NJ::parse(answer.json) : NJ();
  }
  // Runs one tick; gives the ids of the notifications it showed.
  std::vector<std::string> tick() {
    std::vector<std::string> shown;
    reminder_service_tick(*store_, *service_, &events_,
                          [&](const std::string& id, const std::string& title, const std::string& subtitle,
                              const std::string& body, bool) {
                            shown.push_back(id);
                            EXPECT_EQ(title, "Orvex");
                            EXPECT_EQ("reminder:" + subtitle.substr(6), id.substr(0, id.rfind(':')));  // "Title {id}"
                            EXPECT_EQ(body, "Reminder: continue this conversation.");
                          });
    return shown;
  }
  void configure(const std::string& preferences) {
    auto answer = call("reminder_configure", R"({"preferences":)" + preferences + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
  }

  std::shared_ptr<ReminderService> service_ = std::make_shared<ReminderService>();
  test::RecordingEmitter events_;
};

TEST_F(RemindersTest, SetIsAllOrNoneAndAnnouncedOnlyWhenItWorked) {
  const std::int64_t now = session_store::now_ms();
  cli("UPDATE sessions SET has_user_message = 0 WHERE id = 'b'; UPDATE sessions SET inbox_ask = '{}' WHERE id = 'c';");
  struct Case {
    std::vector<std::string> ids;
    std::int64_t due;
    std::string message;
  } cases[] = {
      {{"a"}, now, "Choose a reminder time in the future."},
      {{"a"}, now - 1, "Choose a reminder time in the future."},
      {{"a"}, 8640000000000001, "Choose a reminder time in the future."},
      {{"a", "b"}, kLater, "This conversation must be saved before adding a reminder."},
      {{"a", "c"}, kLater, "This conversation must be saved before adding a reminder."},
      {{"a", "missing"}, kLater, "This conversation must be saved before adding a reminder."},
      {{"a", "a b"}, kLater, "Invalid session id"},
  };
  for (const Case& c : cases) {
    Status s = reminders_store_set(&events_, *store_, c.ids, c.due);
    EXPECT_EQ(s.ok() ? "" : s.error(), c.message) << c.ids.back() << " " << c.due;
  }
  EXPECT_EQ(table(), "");
  EXPECT_EQ(changes(), 0u);

  ASSERT_TRUE(reminders_store_set(&events_, *store_, {"a"}, 8640000000000000));
  EXPECT_EQ(changes(), 1u);
  // A fired reminder set again is pending at its new time.
  cli("UPDATE session_reminders SET fired_at = 5");
  ASSERT_TRUE(reminders_store_set(&events_, *store_, {"a"}, kLater));
  EXPECT_EQ(table(), "a|" + std::to_string(kLater) + "|-\n");
  ASSERT_TRUE(reminders_store_set(&events_, *store_, {}, kLater));
  EXPECT_EQ(changes(), 3u);
}

TEST_F(RemindersTest, ClearKeepsMovedRemindersAndRollsBackOnABadId) {
  ASSERT_TRUE(reminders_store_set(nullptr, *store_, {"a", "b"}, kLater));
  ASSERT_TRUE(reminders_store_clear(&events_, *store_, {"a"}, kLater - 1));
  EXPECT_EQ(changes(), 1u);  // announced though nothing went
  Status bad = reminders_store_clear(&events_, *store_, {"a", "a/b"}, std::nullopt);
  EXPECT_EQ(bad.ok() ? "" : bad.error(), "Invalid session id");
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(table(), "a|4102444800000|-\nb|4102444800000|-\n");
  // Through the command: an absent expected time removes whatever the time.
  ASSERT_TRUE(call("reminder_clear", R"({"sessionIds":["a"]})").ok);
  ASSERT_TRUE(call("reminder_clear", R"({"sessionIds":["b"],"expectedDueAt":4102444800000})").ok);
  EXPECT_EQ(table(), "");
}

TEST_F(RemindersTest, ListGivesEarliestFirstWithFiredTimesAndPassesOverRowsThatDoNotRead) {
  ASSERT_TRUE(reminders_store_set(nullptr, *store_, {"b"}, kLater));
  ASSERT_TRUE(reminders_store_set(nullptr, *store_, {"a", "c"}, kLater + 5));
  cli("UPDATE session_reminders SET fired_at = 77 WHERE session_id = 'c'");
  NJ list = listed();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].dump(), NJ::parse(R"({"cwd":"/work/app","dueAt":4102444800000,"firedAt":null,"harness":"claude","sessionId":"b","title":"Title b"})").dump());
  EXPECT_EQ(list[1]["sessionId"], "a");
  EXPECT_EQ(list[2]["firedAt"], 77);
  auto raw = call("reminder_list");
  EXPECT_EQ(raw.json.substr(0, 40), R"([{"sessionId":"b","dueAt":4102444800000,)");

  // A title stored as a blob, a due time stored as text: those rows go.
  cli("UPDATE sessions SET title = x'41' WHERE id = 'a'; UPDATE session_reminders SET due_at = 'soon' WHERE session_id = 'b';");
  list = listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["sessionId"], "c");
}

TEST_F(RemindersTest, TheTickMarksOnlyConfiguredConversationsAndNotifiesWhatTheRulesAllow) {
  for (const char* id : {"d", "e", "f"}) save(record(id));
  ASSERT_TRUE(reminders_store_set(nullptr, *store_, {"a", "b", "c", "d", "e", "f"}, kLater));
  cli("UPDATE session_reminders SET due_at = 1000");
  EXPECT_TRUE(tick().empty());  // nothing configured yet
  EXPECT_EQ(changes(), 0u);
  EXPECT_EQ(cli("SELECT count(*) FROM session_reminders WHERE fired_at IS NULL"), "6\n");

  // a: shown; b: rule off; c: after equals the due time; d: after one less
  // (shown); e: no rule; f: switched to a later time before the tick.
  configure(R"({"notificationsEnabled":true,"sound":false,"projectRules":{
      "a":{"after":0,"enabled":true},"b":{"after":0,"enabled":false},"c":{"after":1000,"enabled":true},
      "d":{"after":999,"enabled":true},"f":{"after":0,"enabled":true}}})");
  cli("UPDATE session_reminders SET due_at = " + std::to_string(kLater) + " WHERE session_id = 'f'");
  EXPECT_EQ(tick(), (std::vector<std::string>{"reminder:a:1000", "reminder:d:1000"}));
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(cli("SELECT group_concat(session_id) FROM session_reminders WHERE fired_at IS NULL ORDER BY 1"), "e,f\n");
  // Fired ones are not notified again; no mark, no announcement.
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(changes(), 1u);

  // Notifications off: still marked and announced, nothing shown.
  configure(R"({"notificationsEnabled":false,"sound":true,"projectRules":{"e":{"after":0,"enabled":true}}})");
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(changes(), 2u);
  EXPECT_EQ(cli("SELECT count(*) FROM session_reminders WHERE fired_at IS NULL"), "1\n");
}

TEST_F(RemindersTest, ARowThatDoesNotReadKeepsNoOtherReminderFromFiring) {
  save(record("d"));
  ASSERT_TRUE(reminders_store_set(nullptr, *store_, {"a", "d"}, kLater));
  cli("UPDATE session_reminders SET due_at = 1000; UPDATE sessions SET harness = x'00' WHERE id = 'a';");
  configure(R"({"notificationsEnabled":true,"sound":true,"projectRules":{"a":{"after":0,"enabled":true},"d":{"after":0,"enabled":true}}})");
  EXPECT_EQ(tick(), std::vector<std::string>{"reminder:d:1000"});
}

TEST_F(RemindersTest, TheWindowCommandsCheckTheirArgumentsAndKeepThePreferences) {
  configure(R"({"notificationsEnabled":true,"sound":true})");
  for (const char* bad : {R"({"preferences":{"notificationsEnabled":true,"sound":true,"projectRules":{"a":{"after":1.5,"enabled":true}}}})",
                          R"({"preferences":{"notificationsEnabled":true,"sound":true,"projectRules":{"a":{"after":1}}}})",
                          R"({"preferences":{"notificationsEnabled":true}})"}) {
    auto answer = call("reminder_configure", bad);
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_NE(answer.json.find("invalid args `preferences`"), std::string::npos) << answer.json;
  }
  auto kept = service_->preferences();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->sound);
  EXPECT_TRUE(kept->project_rules.empty());

  EXPECT_EQ(test::invoke_error(states_, "reminder_open", R"({"sessionId":"a b","dueAt":1})"), "Invalid session id");
  EXPECT_EQ(test::invoke_error(states_, "reminder_open", R"({"sessionId":"","dueAt":1})"), "Invalid session id");
  auto none = call("reminder_take_open");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.json, "null");
  ASSERT_TRUE(call("reminder_register_window", R"({"sessionIds":["a","b"]})").ok);
  ASSERT_TRUE(call("reminder_register_window", R"({"sessionIds":["b"]})").ok);  // replaces main's list
  EXPECT_EQ(service_->windows_showing("b").value(), std::vector<std::string>{"main"});
  EXPECT_TRUE(service_->windows_showing("a").value().empty());
}

}  // namespace
}  // namespace orvex::reminders
