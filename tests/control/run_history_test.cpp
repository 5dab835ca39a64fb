// The run history's save and load on a real store file, checked with the
// sqlite3 tool.
#include "control/run_history.h"

#include <gtest/gtest.h>

#include <string>

#include "session_store/store_fixture.h"

namespace orvex::control {
namespace {

using session_store::testing::NJ;
using session_store::testing::StoreTest;

class RunHistoryTest : public StoreTest {};

// A document of exactly `bytes` bytes: an object whose padding fills the rest.
std::string document_of(std::size_t bytes) {
  std::string head = R"({"version":2,"leadId":"lead","tasks":[],"pad":")";
  std::string tail = "\"}";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST_F(RunHistoryTest, SizeCapAndSyntaxAreCheckedInThatOrder) {
  auto& store = open_store();
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {document_of(k_max_run_state_bytes), nullptr},
      {"[]", nullptr},
      {"x{", "Invalid run state"},
      {"", "Invalid run state"},
      {"{} {}", "Invalid run state"},
      // Over the cap the text is refused before it is read, so broken JSON gets the size text.
      {std::string(k_max_run_state_bytes + 1, '{'), "Orchestration history is too large"},
      {document_of(k_max_run_state_bytes + 1), "Orchestration history is too large"},
  };
  for (const auto& c : cases) {
    auto before = cli("SELECT length(state) FROM orchestration_runs WHERE lead_id='lead'");
    auto saved = orchestration_run_save(store, "lead", c.text);
    if (c.error) {
      ASSERT_FALSE(saved.ok()) << c.text.substr(0, 20);
      EXPECT_EQ(saved.error(), c.error);
      EXPECT_EQ(cli("SELECT length(state) FROM orchestration_runs WHERE lead_id='lead'"), before);
    } else {
      ASSERT_TRUE(saved.ok()) << saved.error();
      auto loaded = orchestration_run_load(store, "lead");
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      ASSERT_TRUE(loaded.value().has_value());
      EXPECT_EQ(NJ::parse(*loaded.value()), NJ::parse(c.text));
    }
  }
}

TEST_F(RunHistoryTest, SaveRefreshesSidebarAndWorkersAndStoresCompactText) {
  auto& store = open_store();
  NJ run = {{"version", 2},
            {"leadId", "lead"},
            {"status", "active"},
            {"tasks",
             {{{"id", "t1"}, {"title", "Parser"}, {"sessionId", "w1"}, {"status", "running"}, {"harness", "codex"},
               {"model", "m"}},
              {{"id", "t2"}, {"title", "Docs"}, {"status", "queued"}}}}};
  ASSERT_TRUE(orchestration_run_save(store, "lead", run.dump(2)).ok());
  EXPECT_EQ(cli("SELECT state FROM orchestration_runs WHERE lead_id='lead'"), run.dump() + "\n");
  EXPECT_EQ(cli("SELECT session_id, lead_id FROM orchestration_workers"), "w1|lead\n");
  auto summary = NJ::parse(cli("SELECT summary FROM orchestration_sidebar WHERE lead_id='lead'"));
  EXPECT_EQ(summary["status"], "active");
  ASSERT_EQ(summary["tasks"].size(), 1u);
  EXPECT_EQ(summary["tasks"][0]["title"], "Parser");

  // A later save replaces the summary and adds the new worker; earlier links stay.
  run["status"] = "paused";
  run["tasks"][1]["sessionId"] = "w2";
  run["tasks"].erase(0);
  ASSERT_TRUE(orchestration_run_save(store, "lead", run.dump()).ok());
  EXPECT_EQ(cli("SELECT session_id, lead_id FROM orchestration_workers ORDER BY session_id"), "w1|lead\nw2|lead\n");
  summary = NJ::parse(cli("SELECT summary FROM orchestration_sidebar WHERE lead_id='lead'"));
  EXPECT_EQ(summary["status"], "paused");
  EXPECT_EQ(summary["tasks"][0]["title"], "Docs");
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_runs"), "1\n");
}

TEST_F(RunHistoryTest, LoadOfAnUnknownLeadIsNothingAndDatabaseFailuresAreTheirText) {
  auto& store = open_store();
  auto loaded = orchestration_run_load(store, "nobody");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_FALSE(loaded.value().has_value());

  // A state that is not text is the database's failure, not a document.
  cli("INSERT INTO orchestration_runs(lead_id, state) VALUES ('blob', x'7b7d')");
  EXPECT_FALSE(orchestration_run_load(store, "blob").ok());
}

}  // namespace
}  // namespace orvex::control
