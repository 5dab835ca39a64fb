// The Browser pages' processes as their pages report them, and the monitor's
// Browser group made of them, with real child processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "browser_view/page_processes.h"
#include "platform/process_snapshot.h"
#include "process_stats/process_stats.h"
#include "support/spawned_tree.h"

namespace orvex::process_stats {
namespace {

// The steps build on each other, because one BrowserTabs table takes every report: two tabs name
// the same process, then one process ends, then the tabs are forgotten one at a time.
TEST(PageProcesses, OnlyTheProgramsOwnLiveChildrenAreKeptAndCountedWhileTheyLast) {
  test::SpawnedTree first("sleep 300");
  test::SpawnedTree second("sleep 300");
  ASSERT_GT(first.pid(), 0);
  ASSERT_GT(second.pid(), 0);
  const auto a = static_cast<std::uint32_t>(first.pid());
  const auto b = static_cast<std::uint32_t>(second.pid());
  browser_view::BrowserTabs tabs;

  struct Case {
    const char* what;
    std::uint32_t tab;
    std::uint32_t pid;
    bool kept;
  };
  // The cases run in order on the same table, and the checks after the loop rely on what the three
  // kept ones leave behind, with tabs 1 and 2 both holding a. The pid 0x7ffffff0 is above the
  // highest pid Linux gives out, so it cannot name a running process.
  const Case cases[] = {
      {"a child of the program", 1, a, true},
      {"another tab on the same process", 2, a, true},
      {"a second child", 3, b, true},
      {"the program itself is no child of its own", 4, static_cast<std::uint32_t>(::getpid()), false},
      {"a process the program did not start", 5, 1, false},
      {"no such process", 6, 0x7ffffff0u, false},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_view::accept_page_process(tabs, c.tab, c.pid), c.kept) << c.what;
  EXPECT_EQ(browser_view::live_page_processes(tabs), (std::vector<std::uint32_t>{a, b})) << "each process once";

  second.stop();
  EXPECT_EQ(browser_view::live_page_processes(tabs), (std::vector<std::uint32_t>{a})) << "an ended process is not counted";
  // Forgetting works by tab, not by pid: a stays listed until tab 2 is forgotten too.
  browser_view::forget_page_process(tabs, 1);
  EXPECT_EQ(browser_view::live_page_processes(tabs), (std::vector<std::uint32_t>{a})) << "tab 2 still shows it";
  browser_view::forget_page_process(tabs, 2);
  EXPECT_TRUE(browser_view::live_page_processes(tabs).empty());
}

TEST(BrowserGroup, EveryPageProcessIsOneGroupWithItsOwnRows) {
  test::SpawnedTree first("sleep 300 & wait");
  test::SpawnedTree second("sleep 301 & wait");
  // The shells need a moment to start their sleeps. Two shells and two sleeps make the four
  // processes counted below.
  ASSERT_TRUE(test::wait_for([&] {
    auto list = platform::process_tree_list({static_cast<std::uint32_t>(first.pid()), static_cast<std::uint32_t>(second.pid())});
    return list.ok() && list->size() == 4;
  }));
  ProcessStats stats;
  MonitorInputs in;
  in.app_pid = static_cast<std::uint32_t>(::getpid());
  // The third pid belongs to no process and must add no row: the group still counts 4, not 5.
  in.browser_pids = {static_cast<std::uint32_t>(first.pid()), static_cast<std::uint32_t>(second.pid()), 0x7ffffff0u};
  auto result = collect_process_monitor_stats(stats, in);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->browser.has_value());
  const auto& browser = *result->browser;
  EXPECT_EQ(browser.pid, static_cast<std::uint32_t>(first.pid()));
  EXPECT_EQ(browser.processes, 4u);
  ASSERT_EQ(browser.children.size(), 4u);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
  for (const auto& row : browser.children) rows.emplace_back(row.pid, row.depth);
  // Rows run tree by tree, and depth starts again at 0 for each page process: 0, 1, 0, 1.
  EXPECT_EQ(rows[0], std::make_pair(static_cast<std::uint32_t>(first.pid()), std::uint64_t{0}));
  EXPECT_EQ(rows[1].second, 1u) << "the first page process's own child";
  EXPECT_EQ(rows[2], std::make_pair(static_cast<std::uint32_t>(second.pid()), std::uint64_t{0}));
  EXPECT_EQ(rows[3].second, 1u);
  ASSERT_TRUE(browser.memory.has_value());
  std::uint64_t memory = 0;
  for (const auto& row : browser.children) memory += row.memory.value_or(0);
  EXPECT_EQ(*browser.memory, memory);
  // The shells are children of this test program, whose pid is given as the app, so they would
  // show up here if the page processes were not kept out of the app's tree.
  for (const auto& row : result->app.children)
    EXPECT_NE(row.pid, static_cast<std::uint32_t>(second.pid())) << "the pages' processes are not the app's";

  second.stop();
  first.stop();
  auto gone = collect_process_monitor_stats(stats, in);
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->browser.has_value()) << "no page process runs: no Browser group";
}

}  // namespace
}  // namespace orvex::process_stats
