/*
 * Checks the tables that automations_create_schema makes and what a repeated call does with rows
 * already there. Each test has its own database file and connection, makes the schema first and
 * then adds rows by hand. The later call derives event claims from the JSON of the stored runs.
 * Foreign keys are on unless a test turns them off, so an automation must go in before its runs
 * and claims.
 */
#include "automations/automations_schema.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sqlite_rows.h"
#include "support/temp_dir.h"

namespace orvex::automations {
namespace {

// Joins columns with | and rows with ; and adds no newline at the end.
std::string rows(sqlite::Connection& conn, const std::string& sql) { return test::query_rows(conn, sql); }

std::string run_json(const std::string& id, const std::string& extra) {
  return R"({"id":")" + id +
         R"(","automationId":"a1","trigger":"event","scheduledFor":5,"createdAt":5,"status":"succeeded")" + extra +
         "}";
}

class AutomationsSchemaTest : public ::testing::Test {
 protected:
  // SQLite sets this per connection; without it the insert with no automation would pass and the
  // delete would leave runs and claims behind.
  void SetUp() override { ASSERT_TRUE(conn_.exec("PRAGMA foreign_keys = ON").ok()); }
  void add_run(const std::string& id, int64_t created_at, const std::string& json) {
    ASSERT_TRUE(conn_.execute("INSERT INTO automation_runs VALUES (?1, 'a1', ?2, ?3)", id, created_at, json).ok());
  }
  // Declared before the connection, so the folder exists when the file is opened and outlives the
  // connection.
  test::TempDir dir_;
  sqlite::Connection conn_ = sqlite::Connection::open((dir_ / "orvex.db").string()).value();
};

TEST_F(AutomationsSchemaTest, TablesIndexesAndKeys) {
  ASSERT_TRUE(automations_create_schema(conn_).ok());
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_table_info('automations')"),
            "id,definition_json,enabled,next_run_at,updated_at");
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_table_info('automation_runs')"),
            "id,automation_id,created_at,run_json");
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_table_info('automation_event_claims')"),
            "automation_id,event_key,created_at");
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_index_info('automations_due_idx')"),
            "enabled,next_run_at");
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_index_info('automation_runs_history_idx')"),
            "automation_id,created_at");
  // Runs and claims need their automation and go with it.
  EXPECT_FALSE(conn_.exec("INSERT INTO automation_runs VALUES ('r', 'none', 1, '{}')").ok());
  ASSERT_TRUE(conn_.exec("INSERT INTO automations VALUES ('a1', '{}', 1, 10, 10);"
                         "INSERT INTO automation_runs VALUES ('r', 'a1', 1, '{}');"
                         "INSERT INTO automation_event_claims VALUES ('a1', 'k', 1);")
                  .ok());
  // The key is the automation and the event together, so another time doesn't make it a new claim.
  EXPECT_FALSE(conn_.exec("INSERT INTO automation_event_claims VALUES ('a1', 'k', 2)").ok());
  ASSERT_TRUE(conn_.exec("DELETE FROM automations").ok());
  EXPECT_EQ(rows(conn_, "SELECT (SELECT count(*) FROM automation_runs) || (SELECT count(*) FROM "
                        "automation_event_claims)"),
            "00");
}

TEST_F(AutomationsSchemaTest, StoredRunsWithEventKeysGetTheirClaimsOnce) {
  ASSERT_TRUE(automations_create_schema(conn_).ok());
  ASSERT_TRUE(conn_.exec("INSERT INTO automations VALUES ('a1', '{}', 1, 10, 10)").ok());
  // r1 and r5 share k1 and the earlier time, 100, wins. The empty key of r2 still counts as a key.
  // r3 has none and r4 can't be read, so neither gives a claim. The claim already held for kept
  // stays at 7 rather than moving to 600.
  add_run("r1", 100, run_json("r1", R"(,"eventKey":"k1")"));
  add_run("r2", 200, run_json("r2", R"(,"eventKey":"")"));
  add_run("r3", 300, run_json("r3", ""));
  add_run("r4", 400, "not json");
  add_run("r5", 500, run_json("r5", R"(,"eventKey":"k1")"));
  add_run("r6", 600, run_json("r6", R"(,"eventKey":"kept")"));
  ASSERT_TRUE(conn_.exec("INSERT INTO automation_event_claims VALUES ('a1', 'kept', 7)").ok());
  auto created = automations_create_schema(conn_);
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string expected = "a1||200;a1|k1|100;a1|kept|7";
  EXPECT_EQ(rows(conn_, "SELECT * FROM automation_event_claims ORDER BY event_key"), expected);
  EXPECT_EQ(rows(conn_, "SELECT count(*) FROM automation_runs"), "6");
  ASSERT_TRUE(automations_create_schema(conn_).ok());
  EXPECT_EQ(rows(conn_, "SELECT * FROM automation_event_claims ORDER BY event_key"), expected);
}

TEST_F(AutomationsSchemaTest, ARunRowOfTheWrongTypeFailsTheStep) {
  ASSERT_TRUE(automations_create_schema(conn_).ok());
  // No automation has this blob for its id, so foreign keys must be off for the row to go in.
  ASSERT_TRUE(conn_.exec("PRAGMA foreign_keys = OFF; INSERT INTO automation_runs VALUES ('r', x'00', 1, '{}')").ok());
  auto created = automations_create_schema(conn_);
  ASSERT_FALSE(created.ok());
  // The index counts the columns the step selects, not those of the table, where automation_id
  // comes second.
  EXPECT_EQ(created.error(), "Invalid column type Blob at index: 0, name: automation_id");
}

}  // namespace
}  // namespace orvex::automations
