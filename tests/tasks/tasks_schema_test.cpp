/*
 * Runs tasks_create_schema against SQLite files in a temporary folder: an empty database, older
 * tables that can be upgraded, and one that cannot. The outcome is read back from SQLite's own
 * catalogue and from the rows, flattened to text for comparison.
 */
#include "tasks/tasks_schema.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sqlite_rows.h"
#include "support/temp_dir.h"

namespace orvex::tasks {
namespace {

// The text has '|' between columns and ';' between rows.
std::string rows(sqlite::Connection& conn, const std::string& sql) { return test::query_rows(conn, sql); }

class TasksSchemaTest : public ::testing::Test {
 protected:
  // Declared before the connection, so the connection is closed before the folder object is
  // destroyed.
  test::TempDir dir_;
  sqlite::Connection conn_ = sqlite::Connection::open((dir_ / "orvex.db").string()).value();
};

TEST_F(TasksSchemaTest, CreatesTheTableAndIndexesAndRunsAgainCleanly) {
  ASSERT_TRUE(tasks_create_schema(conn_).ok());
  // The second run meets its own table and indexes and must still succeed.
  ASSERT_TRUE(tasks_create_schema(conn_).ok());
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_table_info('tasks')"),
            "id,title,body,status,tags_json,project_cwd,source_session_id,source_block_id,created_at,updated_at,"
            "completed_at,focus_date,focus_days_json,archived_at,sort_order,subtasks_json");
  EXPECT_EQ(rows(conn_, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tasks' "
                        "AND name LIKE 'tasks_%' ORDER BY name"),
            "tasks_project_updated_idx;tasks_status_updated_idx");
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_index_info('tasks_status_updated_idx')"),
            "status,updated_at,id");
  // The status check refuses 'done', so no row is stored and the next insert can use the id 't'
  // again.
  EXPECT_FALSE(conn_.exec("INSERT INTO tasks (id, title, status, created_at, updated_at) VALUES ('t', 'T', 'done', 1, 1)")
                   .ok());
  EXPECT_TRUE(conn_.exec("INSERT INTO tasks (id, title, status, created_at, updated_at) VALUES ('t', 'T', 'review', 1, 1)")
                  .ok());
}

TEST_F(TasksSchemaTest, AnOlderTableGainsItsMissingColumnsWithTheirDefaults) {
  // Column names match regardless of case: ID and Title count as present, which leaves 14 to add
  // for the 16 expected below.
  ASSERT_TRUE(conn_.exec("CREATE TABLE tasks (ID TEXT PRIMARY KEY, Title TEXT NOT NULL);"
                         "INSERT INTO tasks VALUES ('old', 'Kept');")
                  .ok());
  auto created = tasks_create_schema(conn_);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(rows(conn_, "SELECT count(*) FROM pragma_table_info('tasks')"), "16");
  EXPECT_EQ(rows(conn_, "SELECT title, body, status, tags_json, created_at, updated_at, subtasks_json FROM tasks"),
            "Kept||todo|[]|0|0|[]");
  // Without the title: rows get the upgrade's default title.
  ASSERT_TRUE(conn_.exec("DROP TABLE tasks; CREATE TABLE tasks (id TEXT PRIMARY KEY); INSERT INTO tasks VALUES ('x');")
                  .ok());
  ASSERT_TRUE(tasks_create_schema(conn_).ok());
  EXPECT_EQ(rows(conn_, "SELECT title FROM tasks"), "Untitled task");
}

TEST_F(TasksSchemaTest, ATableWithoutIdsIsRefusedAndLeftAsItWas) {
  ASSERT_TRUE(conn_.exec("CREATE TABLE tasks (name TEXT); INSERT INTO tasks VALUES ('a');").ok());
  auto created = tasks_create_schema(conn_);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(),
            "Invalid column name: tasks.id (cannot upgrade an existing Tasks table without record IDs)");
  // The single column and the absence of indexes show that no part of the upgrade stayed behind.
  EXPECT_EQ(rows(conn_, "SELECT group_concat(name, ',') FROM pragma_table_info('tasks')"), "name");
  EXPECT_EQ(rows(conn_, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tasks_%_idx'"), "0");
  EXPECT_FALSE(conn_.in_transaction());
}

}  // namespace
}  // namespace orvex::tasks
