/*
 * Tests reading, listing and deleting tasks through their JSON commands, and the date check they
 * rely on. Tasks are saved by command, then cli alters the stored rows to set up ties, damaged
 * columns or an older table. Each test that needs the store opens it itself, since one must create
 * its table first.
 */
#include "tasks/tasks_store.h"

#include <string>

#include "support/planning_fixture.h"

namespace orvex::tasks {
namespace {

using session_store::testing::NJ;

class TasksStoreTest : public test::PlanningStoreTest {
 protected:
  // Saves a task through the command and gives its JSON answer.
  NJ upsert(const std::string& task_json) {
    // The caller passes the bare task object, which is wrapped here as the command's argument.
    auto answer = call("tasks_upsert", R"({"task":)" + task_json + "}");
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.ok ? NJ::parse(answer.json) : NJ();
  }
};

TEST_F(TasksStoreTest, GetChecksIdsAndAnswersNullForUnknownTasks) {
  open();
  // A malformed id is an error, while a well-formed id without a row succeeds with null.
  for (const char* bad : {R"({"id":"a.b"})", R"({"id":""})"}) {
    auto answer = call("tasks_get", bad);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"Invalid task id\"");
  }
  auto unknown = call("tasks_get", R"({"id":"nobody"})");
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.json, "null");
  EXPECT_TRUE(take_signals().empty());
}

TEST_F(TasksStoreTest, MinimalTaskJsonHasExactlyItsKeysInOrder) {
  open();
  upsert(R"({"id":"t1","title":"Write","body":"","status":"todo"})");
  auto got = call("tasks_get", R"({"id":"t1"})");
  ASSERT_TRUE(got.ok) << got.json;
  // The ordered type keeps the keys as they were sent; NJ is not used because the test is about
  // their order. Optional fields without a value have no key.
  auto record = nlohmann::ordered_json::parse(got.json);
  std::vector<std::string> keys;
  for (auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "body", "status", "tags", "createdAt", "updatedAt",
                                            "focusDays", "subtasks"}));
  EXPECT_EQ(record["createdAt"], record["updatedAt"]);
}

TEST_F(TasksStoreTest, ListOrdersByUpdateThenIdAndDeleteSignalsEvenForUnknownIds) {
  open();
  for (const char* id : {"b", "a", "c"}) upsert(std::string(R"({"id":")") + id + R"(","title":"T","body":"","status":"todo"})");
  // c is the newest and comes first. a and b tie at 100, so the id decides between them, although
  // b was saved first.
  cli("UPDATE tasks SET updated_at = 100; UPDATE tasks SET updated_at = 200 WHERE id = 'c';");
  auto listed = call("tasks_list");
  ASSERT_TRUE(listed.ok) << listed.json;
  std::vector<std::string> ids;
  for (auto& task : NJ::parse(listed.json)) ids.push_back(task["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
  // Drops the signals of the three saves, so that those of the deletions can be counted.
  take_signals();

  auto gone = call("tasks_delete", R"({"id":"a"})");
  EXPECT_TRUE(gone.ok);
  EXPECT_EQ(gone.json, "null");
  auto unknown = call("tasks_delete", R"({"id":"never"})");
  EXPECT_EQ(unknown.json, "null");
  EXPECT_FALSE(call("tasks_delete", R"({"id":"a b"})").ok);
  // One for "a" and one for the unknown "never"; the invalid "a b" adds none.
  EXPECT_EQ(take_signals(), (std::vector<std::string>{"tasks.changed", "tasks.changed"}));
  EXPECT_EQ(cli("SELECT group_concat(id, ',') FROM (SELECT id FROM tasks ORDER BY id);"), "b,c\n");
  // The payload carries the time of the signal.
  upsert(R"({"id":"d","title":"T","body":"","status":"todo"})");
  auto payloads = signals_with_payloads();
  ASSERT_EQ(payloads.size(), 1u);
  // rfind from position 0 tests for a prefix, so the time itself may vary.
  EXPECT_EQ(payloads[0].rfind("tasks.changed {\"at\":", 0), 0u) << payloads[0];
}

TEST_F(TasksStoreTest, StoredJsonColumnsReadLeniently) {
  open();
  upsert(R"({"id":"t","title":"T","body":"","status":"todo","subtasks":[{"id":"s","title":"S","status":"todo"}]})");
  // Text that is not JSON reads as no tags. Focus days are trimmed, sorted and freed of the bad
  // and repeated entries. The subtask without a status empties the whole list, including its valid
  // neighbour.
  cli("UPDATE tasks SET tags_json = 'not json', "
      "focus_days_json = '[\" 2025-03-02 \",\"2025-03-01\",\"bad\",\"2025-03-01\"]', "
      "subtasks_json = '[{\"id\":\"s\",\"title\":\"S\",\"status\":\"todo\"},{\"id\":\"x\",\"title\":\"X\"}]';");
  auto got = NJ::parse(call("tasks_get", R"({"id":"t"})").json);
  EXPECT_EQ(got["tags"], NJ::array());
  EXPECT_EQ(got["focusDays"], (NJ{"2025-03-01", "2025-03-02"}));
  EXPECT_EQ(got["subtasks"], NJ::array());
}

TEST_F(TasksStoreTest, IsoDates) {
  // Month and day are checked against 1 to 12 and 1 to 31 separately, so 31 February passes.
  for (const char* good : {"2025-12-31", "2025-02-31", "0000-01-01", "9999-12-01"}) EXPECT_TRUE(is_iso_date(good)) << good;
  for (const char* bad : {"2025-13-01", "2025-00-10", "2025-01-00", "2025-01-32", "2025-1-01", "2025/01/01",
                          " 2025-01-01", "2025-01-01 ", "2025-0a-01", ""}) {
    EXPECT_FALSE(is_iso_date(bad)) << bad;
  }
}

TEST_F(TasksStoreTest, AnUnreadableRowIsLeftOutOfTheListButGetReportsIt) {
  // An old table without the status CHECK, holding a status this version
  // does not know.
  std::filesystem::create_directories(db_path_.parent_path());
  // Written before open(), so that opening has to upgrade this table. The folder is created first
  // because the store has not run yet.
  cli("CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'todo');"
      "INSERT INTO tasks (id, title, status) VALUES ('odd', 'Odd', 'later'), ('fine', 'Fine', 'review');");
  open();
  auto listed = call("tasks_list");
  ASSERT_TRUE(listed.ok) << listed.json;
  auto tasks = NJ::parse(listed.json);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["id"], "fine");
  // The old table had no creation time, so the upgrade's default of 0 appears.
  EXPECT_EQ(tasks[0]["createdAt"], 0);
  auto odd = call("tasks_get", R"({"id":"odd"})");
  EXPECT_FALSE(odd.ok);
  EXPECT_NE(odd.json.find("Invalid task status: later"), std::string::npos) << odd.json;
}

}  // namespace
}  // namespace orvex::tasks
