/*
 * Checks how processes are read from /proc: parsing a stat line, sorting entries under their
 * roots, telling processes apart and restoring names the kernel has cut. Parsing, grouping and
 * naming are first fed fixed input, so odd cases need no real process. The rest looks at this
 * process and at children it starts, where process_snapshot_list gives bare entries and
 * process_tree_list gives entries that carry an identity and CPU time. Both lists have to show the
 * same name for the same process.
 */
#include "platform/process_snapshot.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/managed_child.h"
#include "support/spawned_tree.h"
#include "support/temp_dir.h"

namespace orvex::platform {
namespace {

// Grouping goes by pid and parent alone, so the other fields keep their defaults.
ProcessEntry entry(std::uint32_t pid, std::uint32_t parent) {
  ProcessEntry e;
  e.pid = pid;
  e.parent_pid = parent;
  return e;
}

TEST(ProcessSnapshot, ParsesStatWithAwkwardNames) {
  // The name may hold spaces and brackets, so it ends at the last closing bracket, and the fields
  // are counted from there: state S, parent 17, group 4242.
  auto stat = parse_proc_stat(
      "4242 (a (b) c) S 17 4242 4242 0 -1 4194560 100 0 0 0 12 34 0 0 20 0 1 0 98765 1000 55 18446744073709551615");
  ASSERT_TRUE(stat.has_value());
  EXPECT_EQ(stat->pid, 4242u);
  EXPECT_EQ(stat->name, "a (b) c");
  EXPECT_EQ(stat->state, 'S');
  EXPECT_EQ(stat->parent_pid, 17u);
  EXPECT_EQ(stat->process_group, 4242u);
  EXPECT_EQ(stat->user_ticks, 12u);
  EXPECT_EQ(stat->system_ticks, 34u);
  EXPECT_EQ(stat->start_time, 98765u);
  EXPECT_EQ(stat->rss_pages, 55u);
  EXPECT_FALSE(parse_proc_stat("garbage").has_value());
  // A line that breaks off after the group is refused as a whole, not filled up with zeros.
  EXPECT_FALSE(parse_proc_stat("12 (x) S 1 2").has_value());
}

TEST(ProcessSnapshot, DescendantsGoToTheNearestRoot) {
  // 10 -> 20 -> 30 -> 40; 50 and 60 loop; 70 has parent 0; 80's parent is missing.
  std::vector<ProcessEntry> entries = {entry(10, 1), entry(20, 10), entry(30, 20), entry(40, 30),
                                       entry(50, 60), entry(60, 50), entry(70, 0), entry(80, 999),
                                       entry(90, 555)};
  // 20 belongs to 10, but 30 is a root itself, so 40 goes to 30 and the list of 10 ends at 20. 70
  // and 80 reach no root and appear nowhere.
  auto map = process_group_descendants({10, 30, 555, 777}, entries);
  EXPECT_EQ(map.at(10), (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(map.at(30), (std::vector<std::uint32_t>{30, 40}));
  EXPECT_EQ(map.at(555), (std::vector<std::uint32_t>{90}));  // root gone, its child still counts
  // A root with neither an entry nor children still gets its key, with an empty list.
  EXPECT_TRUE(map.at(777).empty());
  EXPECT_EQ(map.size(), 4u);
  EXPECT_TRUE(process_group_descendants({}, entries).empty());
  // 50 and 60 are each other's parent, so the walk has to stop by itself and list each of them
  // once.
  auto loop = process_group_descendants({50}, entries);
  EXPECT_EQ(loop.at(50), (std::vector<std::uint32_t>{50, 60}));
}

TEST(ProcessSnapshot, IdentityTellsProcessesApart) {
  auto self = process_identity(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->rfind(std::to_string(::getpid()) + ":", 0), 0u);
  // Asking twice has to give the same text, since callers compare identities as strings.
  EXPECT_EQ(self, process_identity(static_cast<std::uint32_t>(::getpid())));
  EXPECT_FALSE(process_identity(0).has_value());
  EXPECT_FALSE(process_identity(4194000).has_value());

  auto snapshot = process_snapshot_list();
  ASSERT_TRUE(snapshot.ok());
  bool found = false;
  for (const auto& e : *snapshot)
    if (e.pid == static_cast<std::uint32_t>(::getpid())) {
      found = true;
      EXPECT_FALSE(process_entry_identity(e).has_value());  // a bare snapshot entry has no start time
    }
  EXPECT_TRUE(found);
  auto tree = process_tree_list({static_cast<std::uint32_t>(::getpid())});
  ASSERT_TRUE(tree.ok());
  ASSERT_FALSE(tree->empty());
  // The root comes first in its tree, and its identity must match the one process_identity builds,
  // or a kill based on the list would miss its process.
  EXPECT_EQ(process_entry_identity(tree->front()), self);
  EXPECT_TRUE(tree->front().cpu_time_ns.has_value());
}

TEST(ProcessSnapshot, AZombieIsNotActive) {
  ChildCommand cmd;
  cmd.program = "/bin/true";
  auto child = spawn_managed_child(cmd);
  ASSERT_TRUE(child.ok());
  auto pid = static_cast<std::uint32_t>((*child)->pid());
  // Not reaped yet: wait until it is a zombie.
  for (int i = 0; i < 500 && process_is_active(pid); ++i) ::usleep(10000);
  EXPECT_FALSE(process_is_active(pid));
  // The stat entry of a zombie can still be read until wait() collects it, so inactive has to
  // follow from its state and not from a missing entry.
  EXPECT_TRUE(read_proc_stat(pid).has_value());
  (*child)->wait();
}

TEST(ProcessSnapshot, ACutNameIsTakenWholeFromArgvZero) {
  using namespace std::string_literals;
  // Linux cuts comm to 15 characters, the length of "orvex-long-prog". Only then is the last path
  // part of argv[0] taken, and only if it starts with comm. The s suffix keeps the zero bytes that
  // end each argument.
  struct Case {
    std::string comm;
    std::string cmdline;
    std::string name;
  } cases[] = {
      {"orvex-long-prog", "/opt/x/orvex-long-program-name\0--flag\0"s, "orvex-long-program-name"},
      {"orvex-long-prog", "orvex-long-program-name\0"s, "orvex-long-program-name"},
      {"orvex-long-prog", "other-program\0"s, "orvex-long-prog"},  // not its prefix
      {"orvex-long-prog", "orvex-long-prog", "orvex-long-prog"},                    // nothing longer
      {"orvex-long-prog", "", "orvex-long-prog"},                                    // a kernel thread, unreadable
      {"short", "/bin/shortened\0"s, "short"},                    // not cut
  };
  for (const Case& c : cases) EXPECT_EQ(process_display_name(c.comm, c.cmdline), c.name) << c.cmdline;
}

// Real children: one exec'd through a link with a long name, one whose
// argv[0] is something else altogether.
TEST(ProcessSnapshot, ListsLongProgramNamesWhole) {
  test::TempDir dir;
  auto program = dir.path() / "orvex-long-program-name";
  // The kernel takes comm from the name passed to exec, here the link's and not sleep's.
  std::filesystem::create_symlink("/bin/sleep", program);
  test::SpawnedTree whole("exec '" + program.string() + "' 30");
  // Needs bash for exec -a, which sets argv[0] without changing comm.
  test::SpawnedTree renamed("exec /bin/bash -c \"exec -a unrelated-name '" + program.string() + "' 30\"");
  ASSERT_GT(whole.pid(), 0);
  ASSERT_GT(renamed.pid(), 0);
  // An unlisted pid gives an empty name, so the wait below simply goes on.
  auto name_in = [](const std::vector<ProcessEntry>& entries, pid_t pid) {
    for (const auto& e : entries)
      if (e.pid == static_cast<std::uint32_t>(pid)) return e.name;
    return std::string();
  };
  // Until their exec the children still bear a shell's name. The short prefix fits the cut and the
  // whole name alike, so the wait doesn't decide the result.
  auto exec_done = [&] {
    auto snapshot = process_snapshot_list();
    return snapshot.ok() && name_in(*snapshot, whole.pid()).rfind("orvex-long", 0) == 0 &&
           name_in(*snapshot, renamed.pid()).rfind("orvex-long", 0) == 0;
  };
  ASSERT_TRUE(test::wait_for(exec_done));
  auto snapshot = process_snapshot_list();
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(name_in(*snapshot, whole.pid()), "orvex-long-program-name");
  // argv[0] doesn't start with the cut name, so the cut name stays.
  EXPECT_EQ(name_in(*snapshot, renamed.pid()), "orvex-long-prog");
  auto tree = process_tree_list({static_cast<std::uint32_t>(whole.pid()), static_cast<std::uint32_t>(renamed.pid())});
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(name_in(*tree, whole.pid()), "orvex-long-program-name");
  EXPECT_EQ(name_in(*tree, renamed.pid()), "orvex-long-prog");
}

}  // namespace
}  // namespace orvex::platform
