/*
 * Deletes sessions and then checks what else changed: orchestration runs, their sidebar summaries
 * and worker links, dependent rows, generated image files and the emitted event. Sessions are
 * saved through the store, while rows of other tables are planted and inspected with SQL through
 * cli(). Database changes take effect together or not at all; image files are removed afterwards
 * and cannot make the delete fail. A successful delete with an emitter announces the change, and a
 * failed one stays silent.
 */
#include <fstream>

#include "support/recording_emitter.h"
#include "session_store/orchestration.h"
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

class DeleteTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
    // Image paths are checked against this folder, which is the one that holds the database.
    data_dir_ = db_path_.parent_path();
  }
  Status remove(const std::string& id, std::vector<std::string> images = {}) {
    return store_->delete_session(&events_, data_dir_, id, std::move(images));
  }
  // Saving a run state also writes its sidebar summary and worker links, so the tests need not
  // plant those rows. A failed assertion here ends only this helper, not the calling test.
  void set_state(const std::string& lead, const NJ& state) {
    ASSERT_TRUE(store_->with_writer([&](sqlite::Connection& conn) {
      return orchestration_run_set_state(conn, lead, V(state));
    }).ok());
  }
  // The first block ties the session to the given lead, and saving it records a worker link. The
  // second names another lead, to show that releasing a worker touches only matching blocks.
  SessionUpsert worker(const std::string& id, const std::string& lead) {
    auto r = record(id);
    r.blocks = V(NJ::array({NJ{{"id", "u1"}, {"role", "user"}, {"orchestrationLeadId", lead}},
                            NJ{{"id", "u2"}, {"role", "user"}, {"orchestrationLeadId", "Other"}}}));
    return r;
  }
  test::RecordingEmitter events_;
  std::filesystem::path data_dir_;
};

TEST_F(DeleteTest, DeletingAWorkerRewritesItsLeadsRun) {
  save(record("L1"));
  save(worker("w1", "L1"));
  save(worker("w2", "L1"));
  // Task t1 belongs to the deleted w1. Task t2 depends on it and on x, which names no task in this
  // run.
  set_state("L1", NJ::parse(R"({"status":"active","requests":{"r1":{}},"tasks":[
      {"id":"t1","sessionId":"w1","status":"running","title":"One"},
      {"id":"t2","sessionId":"w2","status":"queued","dependsOn":["t1","x"],"title":"Two"}]})"));
  ASSERT_TRUE(remove("w1").ok());
  auto state = NJ::parse(cli("SELECT state FROM orchestration_runs WHERE lead_id = 'L1';"));
  // Task t1 is gone and its id is dropped from the dependencies of t2, while x stays. The queued
  // t2 becomes cancelled, open requests are emptied and the run is stopped with an error text.
  EXPECT_EQ(state, NJ::parse(R"({"status":"stopped","error":"A worker conversation was deleted. Start a new run to continue.",
      "requests":{},"tasks":[{"id":"t2","sessionId":"w2","status":"cancelled","dependsOn":["x"],"title":"Two",
      "accepted":false,"delivered":true}]})"));
  // The sidebar summary is rewritten along with the state, so it no longer lists the deleted
  // worker.
  auto summary = NJ::parse(cli("SELECT summary FROM orchestration_sidebar WHERE lead_id = 'L1';"));
  ASSERT_EQ(summary["tasks"].size(), 1u);
  EXPECT_EQ(summary["tasks"][0]["sessionId"], "w2");
  EXPECT_EQ(cli("SELECT group_concat(session_id) FROM orchestration_workers;"), "w2\n");
  EXPECT_EQ(cli("SELECT count(*) FROM sessions WHERE id = 'w1';"), "0\n");
  auto events = events_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "orvex:reminders-changed");
  EXPECT_EQ(events[0].payload, "null");
}

TEST_F(DeleteTest, WorkerNamedByNoTaskLeavesTheRunAsItWas) {
  save(record("L1"));
  save(worker("w1", "L1"));
  // The only task names w9, so although w1 is linked to L1, nothing in the run refers to it and
  // the run stays active.
  std::string state = R"({"status":"active","tasks":[{"id":"t9","sessionId":"w9","status":"running"}]})";
  set_state("L1", NJ::parse(state));
  ASSERT_TRUE(remove("w1").ok());
  EXPECT_EQ(NJ::parse(cli("SELECT state FROM orchestration_runs;")), NJ::parse(state));
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_sidebar WHERE lead_id = 'L1';"), "1\n");
}

TEST_F(DeleteTest, DeletingALeadReleasesItsWorkers) {
  save(record("L1"));
  save(worker("w1", "L1"));
  save(worker("w2", "L1"));
  set_state("L1", NJ::parse(R"({"status":"active","tasks":[{"id":"t1","sessionId":"w1"}]})"));
  ASSERT_TRUE(remove("L1").ok());
  for (const char* id : {"w1", "w2"}) {
    // The key is removed from the first block, which named L1. The second block keeps its key
    // because it names a different lead.
    auto blocks = NJ::parse(cli(std::string("SELECT blocks_json FROM sessions WHERE id = '") + id + "';"));
    EXPECT_FALSE(blocks[0].contains("orchestrationLeadId")) << id;
    EXPECT_EQ(blocks[1]["orchestrationLeadId"], "Other") << id;
  }
  // The SQL operator || joins the counts as text, one digit per table, so three empty tables read
  // as 000.
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM orchestration_runs) || (SELECT count(*) FROM orchestration_sidebar) || "
                "(SELECT count(*) FROM orchestration_workers);"),
            "000\n");
  // Sessions tied to a lead are left out of the project list, so seeing both workers here shows
  // that they were released.
  auto listed = store_->list_by_project("/work/app");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(DeleteTest, CascadesAndLeavesTheRestInPlace) {
  save(record("s1"));
  ASSERT_TRUE(store_->set_in_flight({{"s1", "/work/app"}}).ok());
  cli("PRAGMA foreign_keys = ON;"
      "INSERT INTO session_reminders VALUES ('s1', 99, NULL);"
      "INSERT INTO orvo_transcripts VALUES ('s1');"
      "INSERT INTO orvo_blocks VALUES ('s1', 0, 'b', '{}', '', 1, 0);"
      "INSERT INTO session_metadata VALUES ('s1', 'label', '', 1);"
      "INSERT INTO session_panel VALUES ('s1', 'data', 1);"
      "INSERT INTO session_board_cards VALUES ('s1', '{}');");
  ASSERT_TRUE(remove("s1").ok());
  // The digits follow the order of the selects: reminders, transcript blocks, metadata and panel
  // are gone, while the board card and the in-flight entry remain.
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM session_reminders) || (SELECT count(*) FROM orvo_blocks) || "
                "(SELECT count(*) FROM session_metadata) || (SELECT count(*) FROM session_panel) || "
                "(SELECT count(*) FROM session_board_cards) || (SELECT count(*) FROM in_flight_sessions);"),
            "000011\n");
  // An id without a row is no error.
  ASSERT_TRUE(remove("never-saved").ok());
  // The second event comes from deleting an id that had no row.
  EXPECT_EQ(events_.events().size(), 2u);
  for (const char* bad : {"", "a/b", "a.b"}) EXPECT_EQ(remove(bad).error(), "Invalid session id");
}

TEST_F(DeleteTest, ImagesAreRemovedAfterTheCommitAndFailuresOnlyLogged) {
  auto images = data_dir_ / "generated-images";
  std::filesystem::create_directories(images);
  auto write = [](const std::filesystem::path& p) { std::ofstream(p) << "png"; };
  // The three files stand for the three places a path can come from: the caller's list, the
  // session's own blocks and the transcript blocks.
  write(images / "given.png");
  write(images / "block.png");
  write(images / "orvo.png");
  auto r = record("s1");
  push(r.blocks, NJ{{"id", "i"}, {"role", "image"}, {"image", {{"path", (images / "block.png").string()}}}});
  save(r);
  cli("INSERT INTO orvo_transcripts VALUES ('s1'); INSERT INTO orvo_blocks VALUES ('s1', 0, 'b', "
      "'{\"role\":\"image\",\"image\":{\"path\":\"" + (images / "orvo.png").string() + "\"}}', '', 0, 0);");
  // The path to missing.png names no file, and that does not turn the delete into a failure.
  ASSERT_TRUE(remove("s1", {(images / "given.png").string(), (images / "missing.png").string()}).ok());
  EXPECT_TRUE(std::filesystem::is_empty(images));

  // This file lies outside the generated images folder. It must survive, the refusal goes to
  // stderr, and the session row is deleted all the same.
  auto outside = root_ / "outside.png";
  write(outside);
  save(record("s2"));
  ::testing::internal::CaptureStderr();
  auto status = remove("s2", {outside.string()});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(err, "Generated image cleanup will need a retry: Invalid generated image path\n");
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_EQ(cli("SELECT count(*) FROM sessions;"), "0\n");
}

TEST_F(DeleteTest, FailureRollsBackWhole) {
  save(record("L1"));
  save(worker("w1", "L1"));
  // Deleting the lead has to rewrite the blocks of w1, and this text makes that step fail in the
  // middle of the delete.
  cli("UPDATE sessions SET blocks_json = 'not json' WHERE id = 'w1';");
  auto status = remove("L1");
  ASSERT_FALSE(status.ok());
  // Only the start of the message is compared, because the parser's own wording follows it.
  EXPECT_EQ(status.error().rfind("Conversion error from type Text at index: 0, ", 0), 0u) << status.error();
  // Both sessions are still there, so the delete of L1 was rolled back together with the failed
  // rewrite.
  EXPECT_EQ(cli("SELECT count(*) FROM sessions;"), "2\n");
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_workers;"), "1\n");
  EXPECT_TRUE(events_.events().empty());
}

}  // namespace
}  // namespace orvex::session_store::testing
