/*
 * Checks how process readings become the monitor's rows, from single calculations up to the
 * command a window calls. The first tests feed in made-up counters, files and process entries, so
 * their results can be worked out by hand; the later ones start real processes, and one compares
 * the rows with ps. CPU and GPU use are differences between two readings, so a first call has no
 * figure, and the object that holds the earlier reading must be kept for the next call. An unknown
 * figure stays null and is told apart from a measured 0.
 */
#include "process_stats/process_stats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include <functional>
#include <map>
#include <thread>

#include <future>
#include <nlohmann/json.hpp>

#include "activity/agent.h"
#include "browser_view/browser_tabs.h"
#include "framework/state.h"
#include "harness/harness_host.h"
#include "pty/pty_host.h"
#include "pty/pty_test_support.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/temp_dir.h"
#include "support/spawned_tree.h"

namespace orvex::process_stats {
namespace {

using platform::ProcessEntry;

// Each item is a counter name with a percentage. The pid comes from the digits after pid_ and the
// type from the text after engtype_; values are added up per pid and type, and the pid gets its
// largest sum.
TEST(GpuUsageByPid, EnginesOfOneTypeAddUpAndTheBusiestTypeWins) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, double>> items;
    std::map<std::uint32_t, double> expected;
  };
  const double nan = std::nan("");
  // In the second case the 3D engines reach 12.5 + 30 = 42.5, below the 50 of VideoDecode, so the
  // result is 50 and not 92.5. Among the odd names, pid_+8 is still read as 8, while 99999999999
  // does not fit in 32 bits and is dropped.
  std::vector<Case> cases = {
      {"two 3D engines add up", {{"pid_7_luid_1_engtype_3D", 12.5}, {"pid_7_luid_2_engtype_3D", 30}}, {{7, 42.5}}},
      {"a busier type wins",
       {{"pid_7_a_engtype_3D", 12.5}, {"pid_7_b_engtype_3D", 30}, {"pid_7_c_engtype_VideoDecode", 50}},
       {{7, 50}}},
      {"negative and NaN add nothing", {{"pid_7_engtype_3D", 10}, {"pid_7_x_engtype_3D", -3}, {"pid_7_y_engtype_3D", nan}},
       {{7, 10}}},
      {"one type is capped at 100", {{"pid_9_a_engtype_3D", 70}, {"pid_9_b_engtype_3D", 45}}, {{9, 100}}},
      {"names without pid_ or with letters are skipped",
       {{"luid_7_engtype_3D", 5}, {"pid_abc_engtype_3D", 5}, {"pid_+8_engtype_Copy", 4}, {"pid__engtype_3D", 1},
        {"pid_99999999999_engtype_3D", 1}, {"pid_+_engtype_3D", 1}},
       {{8, 4}}},
      {"no engtype counts as one empty type", {{"pid_3", 2}, {"pid_3_x", 3}}, {{3, 5}}},
  };
  for (const auto& c : cases) {
    auto table = gpu_usage_by_pid(c.items);
    std::map<std::uint32_t, double> got(table.begin(), table.end());
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// A missing device folder turns the sampler off at its first call, and later calls also give no
// table rather than an empty one.
TEST(GpuUsageSampler, WithoutDrmDevicesItIsDisabledForTheRun) {
  GpuUsageSampler sampler("/proc", "/nonexistent-dri");
  EXPECT_FALSE(sampler.sample({static_cast<std::uint32_t>(getpid())}).has_value());
  EXPECT_TRUE(sampler.disabled());
  EXPECT_FALSE(sampler.sample({}).has_value());
}

TEST(GpuUsageSampler, ReadsDrmEngineCountersFromFdinfo) {
  // A stand-in /proc with one client seen through two descriptors.
  test::TempDir dir;
  auto proc = dir / "proc";
  std::filesystem::create_directories(proc / "42" / "fdinfo");
  std::filesystem::create_directories(dir / "dri" / "renderD128");
  // The render counter is a running total in nanoseconds, so what counts is the change between two
  // writes.
  auto write = [&](std::uint64_t render_ns) {
    for (const char* fd : {"5", "6"})
      test::write_file(proc / "42" / "fdinfo" / fd,
                       "pos:\t0\nflags:\t02\ndrm-driver:\ti915\ndrm-client-id:\t7\ndrm-engine-render:\t" +
                           std::to_string(render_ns) + " ns\ndrm-engine-capacity-render:\t2\n");
  };
  GpuUsageSampler sampler(proc.string(), (dir / "dri").string());
  write(0);
  EXPECT_FALSE(sampler.sample({42}).has_value()) << "the first call only primes";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  write(4'000'000'000ULL);  // far more than the time passed: capped
  auto table = sampler.sample({42});
  ASSERT_TRUE(table.has_value());
  // 4 s of engine time in about 50 ms would be 8000 percent, or 4000 when shared over the two
  // engines of the capacity line; either way it is cut to 100.
  EXPECT_EQ(table->at(42), 100.0);
  write(4'000'000'000ULL);
  table = sampler.sample({42, 43});
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->at(42), 0.0);
  EXPECT_FALSE(table->count(43));
}

// Builds an entry without a real process. The default start time gives identities such as 11:100,
// and another start time with the same pid plays the part of a reused pid.
ProcessEntry entry(std::uint32_t pid, std::uint32_t parent, std::optional<std::uint64_t> cpu,
                   std::optional<std::uint64_t> memory, std::uint64_t start = 100) {
  ProcessEntry e;
  e.pid = pid;
  e.parent_pid = parent;
  e.name = "p" + std::to_string(pid);
  e.cpu_time_ns = cpu;
  e.working_set_bytes = memory;
  e.start_time = start;
  return e;
}

TEST(ProcessMonitorOwnedRow, StatusSumsAndGpu) {
  records::OwnedProcessRoot root{"s1", 10, "10:100", "/w", "structured", 5};
  Grouping grouping{{10, {10, 11, 12}}};
  CpuTable cpu{{10, 1.5}, {11, std::nullopt}, {12, 2.0}};
  std::vector<ProcessEntry> live = {entry(10, 1, 5, 100), entry(11, 10, 5, 200), entry(12, 11, 5, 300)};

  auto row = process_monitor_owned_row(root, grouping, live, cpu, PidTable{{10, 70}, {12, 45}});
  EXPECT_EQ(row.status, "live");
  // 1.5 + 2.0: the unknown share of 11 is left out and does not make the sum unknown. Memory is
  // stricter, as one missing value further down makes the row unavailable.
  EXPECT_EQ(row.cpu, 3.5);
  EXPECT_EQ(row.memory, 600u);
  EXPECT_EQ(row.gpu, 100.0) << "70 and 45 are capped";
  EXPECT_EQ(row.processes, 3u);
  ASSERT_EQ(row.children.size(), 3u);
  EXPECT_EQ(row.children[2].depth, 2u);
  EXPECT_EQ(row.children[1].identity, "11:100");

  // An empty table means the sampler ran and saw no use; no table means nothing was measured, so
  // the figure stays null.
  EXPECT_EQ(process_monitor_owned_row(root, grouping, live, cpu, PidTable{}).gpu, 0.0)
      << "a running sampler without values gives 0";
  EXPECT_FALSE(process_monitor_owned_row(root, grouping, live, cpu, std::nullopt).gpu.has_value());

  auto no_memory = live;
  no_memory[1].working_set_bytes.reset();
  EXPECT_EQ(process_monitor_owned_row(root, grouping, no_memory, cpu, std::nullopt).status, "unavailable");

  // The root is gone while its children run on.
  std::vector<ProcessEntry> orphaned = {entry(11, 1, 5, 200), entry(12, 11, 5, 300)};
  Grouping regrouped{{10, {}}};
  // The status follows the root itself: pid 10 is not in the live list, so the row is exited and
  // its sums are null, not 0.
  auto exited = process_monitor_owned_row(root, regrouped, orphaned, cpu, std::nullopt);
  EXPECT_EQ(exited.status, "exited");
  EXPECT_EQ(exited.processes, 0u);
  EXPECT_FALSE(exited.cpu.has_value());
  EXPECT_FALSE(exited.memory.has_value());
  EXPECT_TRUE(exited.children.empty());
  auto partial = process_monitor_owned_row(root, Grouping{{10, {11, 12}}}, orphaned, cpu, std::nullopt);
  EXPECT_EQ(partial.status, "exited") << "descendants still running do not revive the root";
}

TEST(ProcessCpuUsageUpdate, FirstSightingIsNullAndAReusedPidStartsOver) {
  CpuSampleTable samples;
  // The time is passed in with each call, so the gaps between samples are exact and the test needs
  // no sleep.
  auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
  auto first = process_cpu_usage_update(samples, {entry(5, 1, 1'000'000'000, 1, 100)}, t0, 4);
  EXPECT_FALSE(first.at(5).has_value());
  auto second = process_cpu_usage_update(samples, {entry(5, 1, 3'000'000'000, 1, 100)}, t0 + std::chrono::seconds(1), 4);
  EXPECT_DOUBLE_EQ(*second.at(5), 50.0) << "2 s of CPU in 1 s over 4 processors";
  // The counter grew from 3 s to 4 s, which could pass for 25 percent over 4 processors, but the
  // start time went from 100 to 999. That makes it another process, whose first sample only sets a
  // new baseline.
  auto reused = process_cpu_usage_update(samples, {entry(5, 1, 4'000'000'000, 1, 999)}, t0 + std::chrono::seconds(2), 4);
  EXPECT_FALSE(reused.at(5).has_value());
  auto capped = process_cpu_usage_update(samples, {entry(5, 1, 40'000'000'000, 1, 999)}, t0 + std::chrono::seconds(3), 1);
  EXPECT_EQ(*capped.at(5), 100.0);
  // The total falls from 40 s to 1 ns, so there is no usable difference, and the result is null
  // rather than negative.
  auto backwards = process_cpu_usage_update(samples, {entry(5, 1, 1, 1, 999)}, t0 + std::chrono::seconds(4), 1);
  EXPECT_FALSE(backwards.at(5).has_value());
  EXPECT_EQ(samples.size(), 1u);
}

// The rows as `ps -o pid=,ppid=` sees the tree, depth-first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ps_pairs(pid_t root) {
  auto ps = test::run_child({"/bin/ps", "-e", "-o", "pid=,ppid="});
  // A std::map walks its keys in ascending order, so siblings are visited by rising pid. The
  // monitor's rows are compared with this list one by one and must come in the same order.
  std::map<std::uint32_t, std::uint32_t> parent;
  std::istringstream in(ps.out);
  std::uint32_t pid, ppid;
  while (in >> pid >> ppid) parent[pid] = ppid;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  std::function<void(std::uint32_t)> visit = [&](std::uint32_t p) {
    out.emplace_back(p, parent[p]);
    for (auto& [child, of] : parent)
      if (of == p && child != p) visit(child);
  };
  visit(static_cast<std::uint32_t>(root));
  return out;
}

TEST(CollectProcessMonitorStats, RealTreesFirstWithoutCpuThenWithIt) {
  test::SpawnedTree busy("yes >/dev/null & sh -c 'sleep 300' & wait");
  // This shell ends at once and is reaped below, so its pid no longer names it when the stats are
  // collected.
  test::SpawnedTree gone("exit 0");
  ASSERT_GT(busy.pid(), 0);
  ASSERT_TRUE(test::wait_for([&] {
    auto list = platform::process_tree_list({static_cast<std::uint32_t>(busy.pid())});
    return list.ok() && list->size() == 4;  // sh, yes, sh, sleep
  }));
  ::waitpid(gone.pid(), nullptr, 0);
  const auto busy_pid = static_cast<std::uint32_t>(busy.pid());
  const auto gone_pid = static_cast<std::uint32_t>(gone.pid());

  ProcessStats stats;
  // Gives both calls the same inputs. They also share one ProcessStats, where the first call
  // leaves the CPU samples that the second is measured against.
  auto inputs = [&] {
    MonitorInputs in;
    in.owned = {{"term-1", busy_pid, platform::process_identity(busy_pid), "/tmp", "terminal", 0},
                {"agent-1", gone_pid, std::string("1:1"), "/tmp", "structured", 0}};
    in.app_pid = static_cast<std::uint32_t>(getpid());
    in.browser_pids = {in.app_pid};  // the same pid as the app: no browser row
    return in;
  };
  auto first = collect_process_monitor_stats(stats, inputs());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->owned.size(), 2u);
  const auto& tree = first->owned[0];
  EXPECT_EQ(tree.status, "live");
  EXPECT_EQ(tree.processes, 4u);
  EXPECT_TRUE(tree.memory.has_value());
  EXPECT_FALSE(tree.cpu.has_value());
  for (const auto& row : tree.children) {
    EXPECT_FALSE(row.cpu.has_value());
    EXPECT_FALSE(row.gpu.has_value()) << "no DRM devices here";
    EXPECT_EQ(row.identity, std::to_string(row.pid) + ":" + std::to_string(platform::read_proc_stat(row.pid)->start_time));
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  for (const auto& row : tree.children) rows.emplace_back(row.pid, row.parent);
  EXPECT_EQ(rows, ps_pairs(busy.pid()));
  EXPECT_EQ(first->owned[1].status, "exited");
  EXPECT_EQ(first->owned[1].processes, 0u);
  EXPECT_FALSE(first->owned[1].cpu.has_value());
  EXPECT_FALSE(first->owned[1].memory.has_value());
  EXPECT_TRUE(first->owned[1].children.empty());
  EXPECT_FALSE(first->browser.has_value());
  EXPECT_FALSE(first->app.cpu.has_value());
  EXPECT_GE(first->app.processes, 1u);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto second = collect_process_monitor_stats(stats, inputs());
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(second->owned[0].cpu.has_value());
  // CPU is a share of the whole machine: with 8 processors, one fully busy thread reaches 100 / 8
  // = 12.5. The 5 percent margin below allows for timing error.
  const double one_processor = 100.0 / static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
  // Starts below 0, so the check fails if no row is named yes.
  double yes_cpu = -1;
  for (const auto& row : second->owned[0].children)
    if (row.name == "yes") yes_cpu = *row.cpu;
  EXPECT_GT(yes_cpu, 0.0);
  EXPECT_LE(yes_cpu, one_processor * 1.05) << "one busy process fills at most one processor";
  EXPECT_TRUE(second->app.cpu.has_value());
}

}  // namespace
}  // namespace orvex::process_stats

namespace orvex::process_stats {
namespace {

// The command as a window calls it: both hosts, a real terminal, overlapping
// calls.
TEST(ProcessMonitorStatsCommand, ReadsTheHostsAndTakesTurnsOnTheMeters) {
  test::TempDir home;
  auto terminals = pty::PtyHost::create(pty::testing::shared_emitter());
  pty::PtyProgram program{"/bin/sh", {"-c", "sleep 300 & wait"}, {}, {}};
  ASSERT_TRUE(terminals->spawn("term-m", home.path(), 80, 24, program).ok());
  framework::StateRegistry states;
  // This host has no sessions and the tab table no pages, so the terminal is the one root in each
  // answer.
  states.manage(std::make_shared<harness::HarnessHost>());
  states.manage(terminals);
  states.manage(std::make_shared<ProcessStats>());
  states.manage(std::make_shared<browser_view::BrowserTabs>());
  states.manage(std::make_shared<activity::NotesAgent>());
  // The six calls run on threads of their own against the same ProcessStats, and each must still
  // get a complete answer.
  std::vector<std::future<test::CommandAnswer>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return test::invoke_command(states, "process_monitor_stats", "{}"); }));
  for (auto& call : calls) {
    auto answer = call.get();
    ASSERT_TRUE(answer.ok) << answer.json;
    auto value = nlohmann::json::parse(answer.json);
    ASSERT_EQ(value["owned"].size(), 1u);
    EXPECT_EQ(value["owned"][0]["root"]["id"], "term-m");
    EXPECT_EQ(value["owned"][0]["root"]["kind"], "terminal");
    EXPECT_TRUE(value["browser"].is_null());
    EXPECT_TRUE(value["activity"]["runningPid"].is_null());
    EXPECT_TRUE(value["activity"]["process"].is_null());
  }
  (void)terminals->terminate_session("term-m");
}

}  // namespace
}  // namespace orvex::process_stats
