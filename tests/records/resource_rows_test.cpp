// Resource monitor rows from a process table and the owned agent processes,
// and process creation times read from /proc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>

#include "records/resource_rows.h"

namespace orvex::records {
namespace {

std::optional<std::uint64_t> fixed_time(std::uint32_t pid) {
  if (pid == 99) return std::nullopt;  // gone
  if (pid == 98) return 0;
  return 1000 + pid;
}

TEST(ResourceRows, OwnersOrderAndIdentity) {
  std::vector<ProcessTableEntry> table = {
      {10, 1, "agent", 1.0, 100},  {11, 10, "child", 5.0, 10}, {12, 11, "grandchild", 5.0, 50},
      {20, 21, "loop-a", 9.0, 1},  {21, 20, "loop-b", 9.0, 1}, {30, 1, "unknown-agent", 0, 0},
      {31, 30, "its-child", 0, 0}, {40, 77, "orphan", 0, 0},   {99, 10, "gone", 0, 0},
      {98, 10, "zero", 0, 0},      {13, 10, "nan", NAN, 5},
  };
  std::vector<OwnedAgentProcess> agents = {{"s1", "/p", 10, true}, {"s2", "/q", 30, false}};
  auto rows = resource_rows(table, agents, fixed_time);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.command);
  EXPECT_EQ(order, (std::vector<std::string>{"nan", "grandchild", "child", "agent"}));
  const ResourceProcess& grandchild = rows[1];
  EXPECT_EQ(grandchild.identity, "12:1012");
  EXPECT_EQ(grandchild.session_id, "s1");
  EXPECT_EQ(grandchild.cwd, "/p");
  EXPECT_FALSE(grandchild.agent);
  EXPECT_TRUE(rows[3].agent);

  // The owner walk alone: a process with no creation time any more (gone
  // since the table was read) still belongs to its agent.
  struct Case {
    std::uint32_t pid;
    const char* owner;
  };
  for (auto c : std::vector<Case>{{12, "s1"}, {10, "s1"}, {99, "s1"}, {31, nullptr}, {20, nullptr}, {40, nullptr},
                                  {1, nullptr}, {0, nullptr}, {555, nullptr}}) {
    auto owner = process_is_in_owned_tree(table, agents, c.pid);
    EXPECT_EQ(owner ? owner->session_id : std::string("none"), c.owner ? c.owner : "none") << c.pid;
  }
}

TEST(ResourceRows, CreationTimeOfThisProcess) {
  auto created = process_creation_time(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(created);
  // 100 ns units since 1601: now minus a little.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::uint64_t now_filetime = (11644473600ULL + static_cast<std::uint64_t>(now.count())) * 10'000'000ULL;
  EXPECT_LE(*created, now_filetime + 20'000'000ULL);
  EXPECT_GT(*created, now_filetime - 3600ULL * 10'000'000ULL);
  EXPECT_FALSE(process_creation_time(0));
}

}  // namespace
}  // namespace orvex::records
