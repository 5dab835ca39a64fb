/*
 * Covers the process usage table from one line of `ps` output up to the check made before a
 * process is stopped. Parsing and tool failures use fixed input, while the rest works on a live
 * process tree that the OwnedTree fixture starts. An owner record ties a session to an agent by
 * process id and identity together, and the tests vary these to see which processes are listed or
 * refused. Several functions take the path of the `ps` tool, so a test can put a failing or
 * scripted one in its place.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/process_snapshot.h"
#include "support/spawned_tree.h"
#include "support/temp_dir.h"

namespace orvex::resources {
namespace {

TEST(ParsePsLine, FieldsAndRejections) {
  // Memory arrives in KiB: 2048 * 1024 is 2,097,152 bytes. Runs of spaces inside the command
  // shrink to one.
  auto row = parse_ps_line("  123     1  2.5  2048 a   b c");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->pid, 123u);
  EXPECT_EQ(row->parent_pid, 1u);
  EXPECT_DOUBLE_EQ(row->cpu_percent, 2.5);
  EXPECT_EQ(row->memory_bytes, 2'097'152u);
  EXPECT_EQ(row->command, "a b c");

  auto bare = parse_ps_line("5 1 0.0 4");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->command, "");
  // 18014398509481984 is 2^54, and times 1024 that is 2^64, one more than 64 bits hold. A leading
  // plus sign is accepted.
  EXPECT_EQ(parse_ps_line("+5 +1 0 18014398509481984 x")->memory_bytes, UINT64_MAX) << "held at the largest value";

  // These cover a negative number, a missing field, text in place of a number, a sign without
  // digits, and 4294967296, which is 2^32 and does not fit a 32-bit process id.
  for (const char* bad : {"123 -1 2.5 2048 cmd", "123 1 2.5", "abc 1 2.5 2048 x", "+ 1 2.5 2048 x", "1 1 x 2048 y",
                          "1 1 2.5 -4 y", "4294967296 1 0 0 x", ""})
    EXPECT_FALSE(parse_ps_line(bad)) << bad;
}

TEST(ReadProcessUsageTable, LaunchFailureExitFailureAndTheRealTool) {
  test::TempDir dir;
  // A tool that cannot be started reports its own error, while one that runs and exits with a
  // failure gets the fixed message.
  auto missing = read_process_usage_table((dir / "no-ps").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error(), "Could not read process usage");

  auto failing = read_process_usage_table("/bin/false");
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "Could not read process usage");

  auto table = read_process_usage_table();
  ASSERT_TRUE(table.ok()) << table.error();
  auto self = static_cast<std::uint32_t>(::getpid());
  EXPECT_TRUE(std::any_of(table->begin(), table->end(), [&](const auto& r) { return r.pid == self; }));
}

// The second owner names process 1, which is running, but has no identity, so a live process id
// alone does not make an owner live.
TEST(ResourceProcesses, NoLiveOwnerGivesAnEmptyListWithoutRunningTheTool) {
  // A tool that would fail if it ran.
  auto rows = resource_processes({{"s", "/w", std::string("1:1"), 999999}, {"t", "/w", std::nullopt, 1}}, "/bin/false");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_TRUE(rows->empty());
}

// Gives each test a running agent with two processes below it, the id of the `sleep` among them,
// and an owner record for the agent.
class OwnedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(agent.pid(), 0);
    // The inner processes start after the agent does, so the tree is polled until it has three
    // members. Reading it earlier could leave tool at 0.
    ASSERT_TRUE(test::wait_for([&] {
      auto list = platform::process_tree_list({static_cast<std::uint32_t>(agent.pid())});
      return list.ok() && list->size() == 3;
    }));
    auto list = *platform::process_tree_list({static_cast<std::uint32_t>(agent.pid())});
    for (const auto& e : list)
      if (e.name == "sleep") tool = e.pid;
    records = {{"s1", "/work", platform::process_identity(agent.pid()), static_cast<std::uint32_t>(agent.pid())}};
  }
  test::SpawnedTree agent{"sh -c 'sleep 300' & wait"};
  std::uint32_t tool = 0;
  std::vector<OwnerRecord> records;
};

TEST_F(OwnedTree, ListsTheTreeSortedWithIdentities) {
  auto rows = resource_processes(records);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  // Neighbours must fall in CPU use, and at equal CPU use memory must not rise.
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const auto& a = (*rows)[i - 1];
    const auto& b = (*rows)[i];
    EXPECT_TRUE(a.cpu_percent > b.cpu_percent || (a.cpu_percent == b.cpu_percent && a.memory_bytes >= b.memory_bytes));
  }
  for (const auto& row : *rows) {
    EXPECT_EQ(row.identity, platform::process_identity(row.pid));
    EXPECT_EQ(row.session_id, "s1");
    EXPECT_EQ(row.agent, row.pid == static_cast<std::uint32_t>(agent.pid()));
  }
}

TEST_F(OwnedTree, StopCheckRefusesEveryRequestAndStopsNothing) {
  auto agent_pid = static_cast<std::uint32_t>(agent.pid());
  struct Case {
    std::uint32_t pid;
    std::string identity;
    std::vector<OwnerRecord> owners;
    const char* expected;
  };
  auto stale = records;
  // Keeps the process id but changes the rest of the identity, as if the id now belonged to a
  // different process.
  stale[0].identity = std::to_string(agent_pid) + ":1";
  std::vector<Case> cases = {
      {agent_pid, *platform::process_identity(agent_pid), records, "Use Stop agent for the agent process"},
      {tool, std::to_string(tool) + ":1", records, "This process has exited or changed; refresh the list"},
      {tool, *platform::process_identity(tool), records, "This process is no longer owned by Orvex"},
      {static_cast<std::uint32_t>(::getpid()), *platform::process_identity(::getpid()), records,
       "This process is no longer owned by Orvex"},
      {tool, *platform::process_identity(tool), stale, "This process is no longer owned by Orvex"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resources_verify_stop_target(c.pid, c.identity, c.owners), c.expected) << c.pid;
  // The check must only answer: both processes are still running after all the requests.
  EXPECT_TRUE(platform::process_is_active(tool));
  EXPECT_TRUE(platform::process_is_active(agent_pid));
}

TEST_F(OwnedTree, AProcessGoneSinceTheTableWasReadHasExited) {
  // A child of the agent that exits before the check: the table, read by a
  // stand-in that runs the real tool and then adds the row it would have
  // shown a moment earlier, still lists it under the agent.
  test::SpawnedTree gone{"exec sleep 30"};
  auto gone_pid = static_cast<std::uint32_t>(gone.pid());
  // Read while the process is alive, since there is no identity to read once it has stopped.
  auto gone_identity = platform::process_identity(gone_pid);
  ASSERT_TRUE(gone_identity);
  gone.stop();
  ASSERT_FALSE(platform::process_identity(gone_pid));
  test::TempDir dir;
  auto script = dir / "ps";
  {
    // The inner scope closes the stream, so the script is flushed and no longer open for writing
    // when it is run.
    std::ofstream out(script);
    // The added row has the usual five fields, with the agent as parent. The `exit 1` keeps a
    // failure of the real tool a failure.
    out << "#!/bin/sh\n/bin/ps \"$@\" || exit 1\necho '" << gone_pid << " " << agent.pid() << " 0.0 100 true'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The table still shows the process as owned, so the message has to come from looking up its
  // identity anew.
  EXPECT_EQ(resources_verify_stop_target(gone_pid, *gone_identity, records,
                                         script.string()),
            "This process has exited or changed; refresh the list");
  EXPECT_TRUE(platform::process_is_active(tool));
}

}  // namespace
}  // namespace orvex::resources
