/*
 * Finds the processes that descend from the program's agents and gives each one a row. The process
 * table and the agents are first indexed by pid, then each entry climbs its parent chain until it
 * meets an agent. The creation time from /proc completes the row's identity, since a pid alone can
 * be used again. The indexes hold pointers into the caller's vectors, which must stay unchanged
 * while they are in use.
 */
#include "records/resource_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/atomic_file.h"
#include "platform/process_snapshot.h"

namespace orvex::records {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kEpochDelta = 11644473600ULL;

std::optional<std::uint64_t> boot_time_seconds() {
  auto text = read_file_if_exists("/proc/stat");
  if (!text.ok() || !*text) return std::nullopt;
  std::string_view s = **text;
  // The leading newline makes the match start a line; with it the text searched for is 7
  // characters long, hence at + 7 below.
  std::size_t at = s.find("\nbtime ");
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  bool any = false;
  for (std::size_t i = at + 7; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true)
    value = value * 10 + static_cast<std::uint64_t>(s[i] - '0');
  if (!any) return std::nullopt;
  return value;
}

// Negative NaN first, then numbers, then positive NaN: a total order.
int total_order_key_compare(double a, double b) {
  auto key = [](double d) {
    std::int64_t bits;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof d);
    // For a negative number the mask has every bit but the sign set, so a larger magnitude gives a
    // smaller key; other numbers keep their bits. -0.0 becomes -1 and 0.0 stays 0, so -0.0 sorts
    // just below it.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  std::int64_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

using TableIndex = std::unordered_map<std::uint32_t, const ProcessTableEntry*>;
using OwnerIndex = std::unordered_map<std::uint32_t, const OwnedAgentProcess*>;

TableIndex index_table(const std::vector<ProcessTableEntry>& table) {
  TableIndex by_pid;
  // emplace keeps the first entry when a pid occurs twice.
  for (const auto& e : table) by_pid.emplace(e.pid, &e);
  return by_pid;
}

OwnerIndex index_owners(const std::vector<OwnedAgentProcess>& agents) {
  OwnerIndex owners;
  for (const auto& a : agents)
    if (a.identity_known) owners.emplace(a.pid, &a);
  return owners;
}

const OwnedAgentProcess* owner_of(const TableIndex& by_pid, const OwnerIndex& owners, std::uint32_t pid) {
  std::unordered_set<std::uint32_t> visited;
  while (pid > 1 && visited.insert(pid).second) {
    // Looked up before the table, so an agent counts even without a row of its own, and the
    // nearest agent wins over one further up.
    if (auto it = owners.find(pid); it != owners.end()) return it->second;
    auto row = by_pid.find(pid);
    if (row == by_pid.end()) return nullptr;
    pid = row->second->parent_pid;
  }
  return nullptr;
}

}  // namespace

std::optional<OwnedAgentProcess> process_is_in_owned_tree(const std::vector<ProcessTableEntry>& table,
                                                          const std::vector<OwnedAgentProcess>& agents,
                                                          std::uint32_t pid) {
  // Both indexes die at the end of this statement; the pointer stays valid because it points into
  // `agents`.
  const auto* owner = owner_of(index_table(table), index_owners(agents), pid);
  if (!owner) return std::nullopt;
  return *owner;
}

std::optional<std::uint64_t> process_creation_time(std::uint32_t pid) {
  auto stat = platform::read_proc_stat(pid);
  if (!stat || stat->start_time == 0) return std::nullopt;
  // Read once and kept for the life of the program, a failure included.
  static const std::optional<std::uint64_t> boot = boot_time_seconds();
  long ticks = ::sysconf(_SC_CLK_TCK);
  if (!boot || ticks <= 0) return std::nullopt;
  std::uint64_t per_tick = 10'000'000ULL / static_cast<std::uint64_t>(ticks);
  // With 100 ticks a second, per_tick is 100000, so a start of 500 ticks adds 50000000, which is 5
  // seconds.
  return (kEpochDelta + *boot) * 10'000'000ULL + stat->start_time * per_tick;
}

std::vector<ResourceProcess> resource_rows(
    const std::vector<ProcessTableEntry>& table, const std::vector<OwnedAgentProcess>& agents,
    const std::function<std::optional<std::uint64_t>(std::uint32_t)>& creation_time) {
  auto by_pid = index_table(table);
  auto owners = index_owners(agents);

  std::vector<ResourceProcess> rows;
  for (const auto& entry : table) {
    const OwnedAgentProcess* owner = owner_of(by_pid, owners, entry.pid);
    if (!owner) continue;
    auto created = creation_time(entry.pid);
    if (!created || *created == 0) continue;
    rows.push_back({entry.pid, std::to_string(entry.pid) + ":" + std::to_string(*created), owner->session_id,
                    owner->cwd, entry.command, entry.cpu_percent, entry.memory_bytes, owner->pid == entry.pid});
  }
  // Comparing with plain < would give no consistent order once a CPU value is NaN, and the sort
  // needs one.
  std::stable_sort(rows.begin(), rows.end(), [](const ResourceProcess& a, const ResourceProcess& b) {
    int c = total_order_key_compare(a.cpu_percent, b.cpu_percent);
    if (c != 0) return c > 0;
    return a.memory_bytes > b.memory_bytes;
  });
  return rows;
}

}  // namespace orvex::records
