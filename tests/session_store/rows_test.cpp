/*
 * Reads hand-made session rows back through the store and checks which bad values become errors
 * and which just go missing. `put` writes a row with the sqlite3 tool while the store is open, and
 * the tests read it back through `got` for the full record or through the list calls for
 * summaries. Bad JSON does not mean the same everywhere: broken model settings stop a full read,
 * while a broken work item merely drops out of a list.
 */
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

// Rows written by hand with the sqlite3 tool, read back through the commands.
class RowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // One saved row with every column given; `overrides` is an UPDATE's SET list.
  void put(const std::string& id, const std::string& overrides = "") {
    // Both arguments are spliced into the SQL as they are, so quotes inside `overrides` must
    // already form valid SQL.
    cli("INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, "
        "updated_at, has_user_message) VALUES ('" + id + "', '/rows', 'claude', 'm', '{}', 'default', 'T', "
        "'[{\"role\":\"user\"}]', 1, 2, 1);" +
        (overrides.empty() ? "" : "UPDATE sessions SET " + overrides + " WHERE id = '" + id + "';"));
  }
  NJ got(const std::string& id) {
    auto loaded = store_->get(id);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    if (!loaded.ok() || !loaded->has_value()) return nullptr;
    return NJ(stored_session_json(**loaded));
  }
};

TEST_F(RowsTest, BrokenJsonColumnsOfTheFullRecord) {
  put("s1", "model_settings = 'nope'");
  auto broken = store_->get("s1");
  ASSERT_FALSE(broken.ok());
  // `rfind` with position 0 is a prefix test and leaves the rest of the message free. Index 4 is
  // model_settings counted from 0, and column 2 is the `o` where `nope` stops looking like `null`.
  EXPECT_EQ(broken.error().rfind("Conversion error from type Text at index: 4, expected ident at line 1 column 2", 0), 0u)
      << broken.error();

  put("s2", "blocks_json = '[oops'");
  auto blocks = store_->get("s2");
  ASSERT_FALSE(blocks.ok());
  EXPECT_EQ(blocks.error().rfind("Conversion error from type Text at index: 8, ", 0), 0u) << blocks.error();
  // Without blocks the column is never read.
  auto without = store_->with_reader([](sqlite::Connection& conn) { return load_session(conn, "s2", false); });
  ASSERT_TRUE(without.ok()) << without.error();
  ASSERT_TRUE(without->has_value());
  EXPECT_EQ(N((*without)->blocks), NJ::array());
}

TEST_F(RowsTest, OptionalColumnsOfTheFullRecord) {
  // A queue status survives with the queue `[1]`, but not with an object, and an empty or broken
  // queue drops out without failing the read. A flag stored as 2 reads as true.
  struct Case {
    const char* set;
    const char* key;
    NJ expected;  // null means the key is absent
  } cases[] = {
      {"queued_messages_json = '[]', queue_status = 'held'", "queuedMessages", nullptr},
      {"queued_messages_json = '{\"a\":1}', queue_status = 'held'", "queueStatus", nullptr},
      {"queued_messages_json = '[1', queue_status = 'held'", "queuedMessages", nullptr},
      {"queued_messages_json = '[1]', queue_status = 'held'", "queueStatus", "held"},
      {"provider_session_id = ''", "providerSessionId", ""},
      {"sidebar_hidden = 2, worktree_removed = 2, is_draft = 2", "worktreeRemoved", true},
      {"sidechat_json = '{\"sourceSessionId\":\"x\"}'", "sidechat", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "c" + std::to_string(n++);
    put(id, c.set);
    NJ record = got(id);
    if (c.expected.is_null()) {
      EXPECT_FALSE(record.contains(c.key)) << c.set;
    } else {
      EXPECT_EQ(record[c.key], c.expected) << c.set;
    }
  }
  put("auto", "automation_id = ''");
  EXPECT_TRUE(got("auto").contains("automationId"));
  EXPECT_TRUE(got("auto")["automationId"].is_null());
  auto list = store_->list_by_project("/rows");
  // The full record carries automationId as null for this row, while list summaries leave the key
  // out.
  ASSERT_TRUE(list.ok());
  for (const auto& s : *list) EXPECT_FALSE(NJ(session_summary_json(s)).contains("automationId"));
}

TEST_F(RowsTest, AWorkersRecordNamesItsLead) {
  put("w1");
  cli("INSERT INTO orchestration_workers VALUES ('w1', 'L1');");
  EXPECT_EQ(got("w1")["orchestrationLeadId"], "L1");
}

TEST_F(RowsTest, AnUnreadableRowFailsTheWholeList) {
  put("a");
  put("b", "title = x'00ff', updated_at = 1");
  auto list = store_->list_by_project("/rows");
  ASSERT_FALSE(list.ok());
  // The list has its own column order: title is index 5 here but index 6 in the table. Row `a` is
  // readable, yet no partial list comes back.
  EXPECT_EQ(list.error(), "Invalid column type Blob at index: 5, name: title");
  // The cast keeps the raw bytes but makes the type text. Byte 0x54 is a valid `T` and 0xff can
  // never start a character, hence the error at index 1.
  cli("UPDATE sessions SET title = CAST(x'54ff' AS TEXT) WHERE id = 'b';");
  auto utf8 = store_->list_by_project("/rows");
  ASSERT_FALSE(utf8.ok());
  EXPECT_EQ(utf8.error(), "Conversion error from type Text at index: 5, invalid utf-8 sequence of 1 bytes from index 1");
}

TEST_F(RowsTest, ListColumnsThatAreNeverErrors) {
  put("lead", "linked_work_item_json = 'broken'");
  cli("INSERT INTO orchestration_sidebar VALUES ('lead', 'not json');");
  // is_sidechat takes this row out of the project list and into the side chat list, so each list
  // holds one row.
  put("side", "is_sidechat = 1, sidechat_json = '{broken'");
  auto list = store_->list_by_project("/rows");
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE((*list)[0].orchestration.has_value());
  EXPECT_FALSE((*list)[0].linked_work_item.has_value());
  auto sides = store_->list_sidechats();
  ASSERT_TRUE(sides.ok());
  ASSERT_EQ(sides->size(), 1u);
  EXPECT_FALSE((*sides)[0].sidechat.has_value());
}

TEST_F(RowsTest, InFlightRowWithNullFolderFails) {
  // The regular table declares cwd NOT NULL, so it is rebuilt without that rule to let the NULL
  // in.
  cli("DROP TABLE in_flight_sessions;"
      "CREATE TABLE in_flight_sessions (session_id TEXT PRIMARY KEY, cwd TEXT, sort_index INTEGER NOT NULL);"
      "INSERT INTO in_flight_sessions VALUES ('a', NULL, 0);");
  auto listed = store_->list_in_flight();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "Invalid column type Null at index: 1, name: cwd");
}

TEST(SqliteLayer, ParameterCountIsChecked) {
  auto conn = sqlite::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  // One value is given for two placeholders. SQLite itself would run this with ?2 as NULL, so the
  // layer has to compare the counts.
  auto status = conn->execute("SELECT ?1, ?2", std::string("one"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Wrong number of parameters passed to query. Got 1, needed 2");
}

}  // namespace
}  // namespace orvex::session_store::testing
