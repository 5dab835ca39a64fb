/*
 * Pins the static command table to known figures and then holds the commands registered in this
 * program against it. The first test checks the table alone: order, name lengths, argument keys,
 * mode counts and lookup by name. The second walks the registry, looks up each command in the
 * table and compares the declarations, then prints the table entries that are still unregistered.
 * A deliberate change to the table needs the figures here changed with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "commands/command_table.h"
#include "commands/registry.h"

namespace orvex::commands {
namespace {

// Any counts as plain here, since only the three structured types are excluded.
bool primitive(ArgType t) {
  return t != ArgType::Record && t != ArgType::RecordArray && t != ArgType::Enum;
}

std::string describe(std::span<const ArgSpec> args) {
  std::string out;
  for (const ArgSpec& a : args) {
    if (!out.empty()) out += ", ";
    out += std::string(a.key) + (a.optional ? "?" : "") + ":" + std::string(arg_type_name(a.type));
  }
  return "(" + out + ")";
}

TEST(CommandTable, HoldsEveryCommandOnceWithItsMode) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 461u);
  std::map<Mode, int> modes;
  std::map<std::size_t, int> lengths;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TableEntry& e = table[i];
    // Strictly less rules out duplicates as well as wrong order.
    if (i > 0) EXPECT_LT(table[i - 1].name, e.name) << "sorted and unique";
    EXPECT_GE(e.name.size(), kMinNameLength) << e.name;
    EXPECT_LE(e.name.size(), kMaxNameLength) << e.name;
    ++modes[e.mode];
    ++lengths[e.name.size()];
    std::set<std::string_view> keys;
    for (const ArgSpec& a : e.args) EXPECT_TRUE(keys.insert(a.key).second) << e.name << " " << a.key;
    // Compares addresses, so the lookup must return the table's own entry and not a copy.
    EXPECT_EQ(find_table_entry(e.name), &e);
  }
  // The four counts add up to 461, the size of the table, so no entry has another mode.
  EXPECT_EQ(modes[Mode::Sync], 107);
  EXPECT_EQ(modes[Mode::Async], 94);
  EXPECT_EQ(modes[Mode::Blocking], 249);
  EXPECT_EQ(modes[Mode::GitRead], 11);
  EXPECT_EQ(lengths[18], 41);
  EXPECT_EQ(lengths.begin()->first, 7u);
  EXPECT_EQ(lengths.rbegin()->first, 36u);
  // This name and the next are 7 and 36 characters long, the shortest and longest lengths, so
  // lookup is tried at both ends.
  EXPECT_EQ(find_table_entry("mcp_add")->subsystem, 17);
  EXPECT_EQ(find_table_entry("codex_orvo_store_restore_agent_state")->mode, Mode::Async);
  // One extra character after a real name must find nothing; a matching prefix is not enough.
  EXPECT_EQ(find_table_entry("home_dir_"), nullptr);
  // A browser tab's webview is built over the window that opens it.
  for (std::string_view name : {"browser_open", "browser_preload"})
    EXPECT_EQ(static_cast<int>(find_table_entry(name)->window), static_cast<int>(WindowUse::WebviewWindow)) << name;
  EXPECT_EQ(static_cast<int>(find_table_entry("browser_select")->window), static_cast<int>(WindowUse::None));
}

// Every registered command must be in the table with the same mode, window
// use and argument keys (order, optionality and plain value types). Commands
// of the table that no feature has registered yet are listed, not failed.
TEST(CommandTable, RegisteredCommandsMatchTheTable) {
  std::set<std::string_view> registered;
  for (const CommandEntry& c : Registry::program().entries()) {
    registered.insert(c.name);
    const TableEntry* t = find_table_entry(c.name);
    if (!t) {
      ADD_FAILURE() << "registered command " << c.name << " is not in the command table";
      continue;
    }
    EXPECT_EQ(mode_name(c.mode), mode_name(t->mode)) << c.name;
    EXPECT_EQ(static_cast<int>(c.window), static_cast<int>(t->window)) << c.name << ": calling window";
    // The lengths are compared first, as the loop indexes both argument lists with the same i.
    bool same = c.args.size() == t->args.size();
    for (std::size_t i = 0; same && i < c.args.size(); ++i) {
      const ArgSpec& a = c.args[i];
      const ArgSpec& b = t->args[i];
      // A plain table type must match exactly. For a structured one, a command may declare any
      // structured type or Any, so Enum against Record passes.
      same = a.key == b.key && a.optional == b.optional &&
             (primitive(b.type) ? a.type == b.type : !primitive(a.type) || a.type == ArgType::Any);
    }
    EXPECT_TRUE(same) << c.name << ": declared " << describe(c.args) << ", table " << describe(t->args);
  }
  std::string missing;
  int count = 0;
  for (const TableEntry& t : command_table()) {
    if (registered.count(t.name)) continue;
    ++count;
    missing += "  " + std::string(t.name) + " [" + std::string(mode_name(t.mode)) + ", subsystem " +
               std::to_string(t.subsystem) + "]\n";
  }
  // This list is information only; the count of missing commands does not fail the test.
  std::printf("%zu of %zu commands registered; not yet registered (%d):\n%s", registered.size(),
              command_table().size(), count, missing.c_str());
  // The bridge's own commands are always there.
  for (std::string_view name : {"home_dir", "command_code_helper_directory", "perf_ping_main", "perf_ping_pool"})
    EXPECT_TRUE(registered.count(name)) << name;
}

}  // namespace
}  // namespace orvex::commands
