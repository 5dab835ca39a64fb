/*
 * Measures processor, memory and GPU use for groups of processes and shapes the results into the
 * monitor's rows. A pass gathers the root pids, takes one process snapshot, sorts its entries into
 * a group per root, and then runs the GPU meter and the CPU meter over that snapshot. Both meters
 * compare growing counters with the values kept from the previous call in `ProcessStats`, so a
 * first sighting has no rate and each meter runs under its own lock. The per-pid tables are then
 * summed per group and laid out as parent-before-child rows. Unknown values stay empty optionals
 * instead of turning into zero.
 */
#include "process_stats/process_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "activity/agent.h"
#include "browser_view/browser_tabs.h"
#include "browser_view/page_processes.h"
#include "commands/command.h"
#include "harness/harness_host.h"
#include "pty/pty_host.h"

namespace orvex::process_stats {

namespace {

// A decimal pid with one optional leading "+", fitting 32 bits.
std::optional<std::uint32_t> parse_pid_text(std::string_view text) {
  // std::from_chars accepts no plus sign, so it is removed here; only one is, so "++5" still
  // fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both conditions are needed: `ec` reports an empty match or a value above 4294967295, while the
  // end check refuses trailing text such as "12x", which from_chars would accept as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A folder that can't be opened gives the same empty list as an empty one, which lets sample()
// pass over a process that ended or whose descriptors it may not read.
std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (auto* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

double gpu_cap(double value) { return std::min(value, 100.0); }

// No table means the GPU wasn't measured and gives none; with a table, a pid missing from it adds
// 0. Members using 70 and 50 percent sum to 120 and are reported as 100.
std::optional<double> gpu_sum(const std::vector<std::uint32_t>& group, const std::optional<PidTable>& gpu) {
  if (!gpu) return std::nullopt;
  double sum = 0;
  for (auto pid : group)
    if (auto it = gpu->find(pid); it != gpu->end()) sum += it->second;
  return gpu_cap(sum);
}

// The result points into `entries`, so that vector must outlive it and stay unmodified. The order
// is that of the snapshot, not of `group`.
std::vector<const platform::ProcessEntry*> entries_of(const std::vector<std::uint32_t>& group,
                                                      const std::vector<platform::ProcessEntry>& entries) {
  std::unordered_set<std::uint32_t> members(group.begin(), group.end());
  std::vector<const platform::ProcessEntry*> out;
  for (const auto& entry : entries)
    if (members.count(entry.pid)) out.push_back(&entry);
  return out;
}

const std::vector<std::uint32_t>& group_of(std::uint32_t root, const Grouping& grouping) {
  // Static because the function returns a reference, which must stay valid for a root that has no
  // group.
  static const std::vector<std::uint32_t> empty;
  auto it = grouping.find(root);
  return it == grouping.end() ? empty : it->second;
}

}  // namespace

// ---------------------------------------------------------------- GPU

GpuUsageSampler::GpuUsageSampler(std::string proc_root, std::string dri_folder)
    : proc_root_(std::move(proc_root)), dri_folder_(std::move(dri_folder)) {}

// Reads each process's engine counters, adds them to a fresh table, swaps that table with the last
// one and turns the differences into percentages. It changes the stored samples, so two calls must
// not overlap.
std::optional<PidTable> GpuUsageSampler::sample(const std::vector<std::uint32_t>& pids) {
  if (disabled_) return std::nullopt;
  // The device folder is looked at until the first decision only: an empty or missing folder
  // disables the sampler for good, and a folder with entries is not checked again.
  if (!opened_) {
    if (list_folder(dri_folder_).empty()) {
      disabled_ = true;
      return std::nullopt;
    }
    opened_ = true;
  }
  auto now = std::chrono::steady_clock::now();
  std::map<EngineKey, std::uint64_t> busy;
  for (auto pid : pids) {
    std::string fdinfo = proc_root_ + "/" + std::to_string(pid) + "/fdinfo";
    for (const auto& fd : list_folder(fdinfo)) {
      // The descriptor may have closed since the listing; the stream then yields no lines,
      // `client` stays empty and the file is skipped below.
      std::ifstream in(fdinfo + "/" + fd);
      std::string line, client;
      std::vector<std::pair<std::string, std::uint64_t>> engines;
      while (std::getline(in, line)) {
        if (line.rfind("drm-client-id:", 0) == 0) {
          std::istringstream(line.substr(14)) >> client;
        } else if (line.rfind("drm-engine-", 0) == 0) {
          auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          std::uint64_t ns = 0;
          std::istringstream value(line.substr(colon + 1));
          std::string unit;
          if (!(value >> ns)) continue;
          value >> unit;
          if (!unit.empty() && unit != "ns") continue;  // capacity lines carry no unit of time
          // 11 is the length of "drm-engine-", so "drm-engine-render: 500 ns" gives the engine
          // "render" with 500. Engines are collected first because the client id may come later in
          // the file.
          engines.emplace_back(line.substr(11, colon - 11), ns);
        }
      }
      if (client.empty()) continue;  // a file of another kind
      // One client is often open through several descriptors: count it once.
      for (auto& [engine, ns] : engines) {
        // The copies are read moments apart and can differ slightly, so the largest reading wins.
        // The pid is part of the key, so a client open in two processes counts for both.
        auto& slot = busy[{pid, client, engine}];
        slot = std::max(slot, ns);
      }
    }
  }
  // The new readings and their time are stored together before any of the returns below, so the
  // next call always measures from this one. `busy` is copied, not moved, because the loop below
  // still reads it.
  auto previous = std::exchange(last_busy_ns_, busy);
  auto previous_at = std::exchange(last_at_, now);
  // The first readings have nothing to be compared with; they only set the starting point.
  if (!primed_) {
    primed_ = true;
    return std::nullopt;
  }
  double elapsed = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous_at).count());
  if (elapsed <= 0) return std::nullopt;
  std::vector<std::pair<std::string, double>> items;
  for (const auto& [key, ns] : busy) {
    auto it = previous.find(key);
    // A client seen for the first time has no earlier value, and a counter that went down would
    // wrap in the unsigned subtraction. Both are left out until the next call.
    if (it == previous.end() || ns < it->second) continue;
    // The name follows the pattern that gpu_usage_by_pid() takes apart, such as
    // "pid_42_client_7_engtype_render". A counter that grew by 250,000,000 ns during 1,000,000,000
    // ns gives 25 percent.
    items.emplace_back("pid_" + std::to_string(key.pid) + "_client_" + key.client + "_engtype_" + key.engine,
                       static_cast<double>(ns - it->second) / elapsed * 100.0);
  }
  return gpu_usage_by_pid(items);
}

// Works in two steps: values are added per pid and engine type, then each pid keeps its largest
// sum. With render at 30 and 40 and video at 50 for one pid, the sums are 70 and 50 and the result
// is 70.
PidTable gpu_usage_by_pid(const std::vector<std::pair<std::string, double>>& items) {
  std::map<std::pair<std::uint32_t, std::string>, double> sums;
  for (const auto& [name, value] : items) {
    std::string_view text = name;
    if (text.rfind("pid_", 0) != 0) continue;
    text.remove_prefix(4);
    auto pid = parse_pid_text(text.substr(0, text.find('_')));
    if (!pid) continue;
    // The last marker is the one that counts. An item without it is still counted, under an empty
    // engine name.
    auto at = name.rfind("engtype_");
    std::string engine = at == std::string::npos ? std::string() : name.substr(at + 8);
    // The slot is created even when the value counts as 0, so an idle pid appears in the result
    // with 0 instead of being absent.
    sums[{*pid, engine}] += (std::isnan(value) || value < 0) ? 0.0 : value;
  }
  PidTable out;
  for (const auto& [key, sum] : sums) {
    double& slot = out[key.first];
    slot = std::max(slot, gpu_cap(sum));
  }
  return out;
}

// ---------------------------------------------------------------- CPU

CpuTable process_cpu_usage_update(CpuSampleTable& samples, const std::vector<platform::ProcessEntry>& entries,
                                  std::chrono::steady_clock::time_point now, unsigned processors) {
  // Samples are collected in a new table that replaces the old one at the end, which drops
  // processes that are gone and keeps the table from growing.
  CpuSampleTable next;
  CpuTable out;
  for (const auto& entry : entries) {
    std::optional<double> percent;
    if (entry.cpu_time_ns) {
      // The start time is part of the key so that a new process that got a reused pid isn't
      // compared with the counter of its predecessor.
      std::pair key{entry.pid, entry.start_time};
      if (auto old = samples.find(key); old != samples.end()) {
        double elapsed = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - old->second.at).count());
        // Equal times would divide by zero, and a smaller counter would wrap. Otherwise 500 ms of
        // CPU time within 1,000 ms on 4 processors gives 0.5 / 4 * 100 = 12.5 percent.
        if (elapsed != 0 && *entry.cpu_time_ns >= old->second.cpu_time_ns)
          percent = std::min(100.0, static_cast<double>(*entry.cpu_time_ns - old->second.cpu_time_ns) / elapsed /
                                        std::max(1u, processors) * 100.0);
      }
      next[key] = {now, *entry.cpu_time_ns};
    }
    // Written for every entry, so a process without a rate is present with none.
    out[entry.pid] = percent;
  }
  samples = std::move(next);
  return out;
}

// ---------------------------------------------------------------- groups

GroupTotals process_group_totals(const std::vector<std::uint32_t>& group,
                                 const std::vector<const platform::ProcessEntry*>& group_entries,
                                 const CpuTable& cpu) {
  // Each total stays none until the first known value arrives, which keeps "nothing could be read"
  // apart from a true 0. Members with unknown values are passed over.
  GroupTotals totals;
  for (auto pid : group)
    if (auto it = cpu.find(pid); it != cpu.end() && it->second) totals.cpu = totals.cpu.value_or(0) + *it->second;
  for (const auto* entry : group_entries)
    if (entry->working_set_bytes) totals.memory = totals.memory.value_or(0) + *entry->working_set_bytes;
  return totals;
}

// Starts at the root and follows parent pids among the group's members, adding one to the depth at
// each level. A root missing from the snapshot gives no rows.
std::vector<records::ProcessNodeUsage> process_tree_rows(std::uint32_t root, const std::vector<std::uint32_t>& group,
                                                         const std::vector<platform::ProcessEntry>& entries,
                                                         const CpuTable& cpu, const std::optional<PidTable>& gpu) {
  auto members = entries_of(group, entries);
  std::unordered_map<std::uint32_t, const platform::ProcessEntry*> by_pid;
  for (const auto* entry : members) by_pid.emplace(entry->pid, entry);
  std::vector<records::ProcessNodeUsage> rows;
  std::unordered_set<std::uint32_t> visited;
  // A std::function rather than a plain lambda, because the body calls itself through the captured
  // variable.
  std::function<void(std::uint32_t, std::uint64_t)> visit = [&](std::uint32_t pid, std::uint64_t depth) {
    // Ends the recursion if the parent links form a loop, and keeps a pid from getting two rows.
    if (!visited.insert(pid).second) return;
    auto it = by_pid.find(pid);
    if (it == by_pid.end()) return;
    const auto& entry = *it->second;
    records::ProcessNodeUsage row;
    row.pid = entry.pid;
    row.identity = platform::process_entry_identity(entry);
    row.parent = entry.parent_pid;
    row.name = entry.name;
    row.depth = depth;
    if (auto c = cpu.find(pid); c != cpu.end()) row.cpu = c->second;
    row.memory = entry.working_set_bytes;
    if (gpu) {
      auto g = gpu->find(pid);
      // Zero here means the GPU was measured and this process had no usage item; without a table
      // the field stays unset.
      row.gpu = g == gpu->end() ? 0.0 : gpu_cap(g->second);
    }
    rows.push_back(std::move(row));
    // Scans all members for each row, so the cost grows with the square of the group's size. The
    // root is never taken as a child, even if its parent is in the group.
    for (const auto* child : members)
      if (child->pid != root && child->parent_pid == pid) visit(child->pid, depth + 1);
  };
  visit(root, 0);
  return rows;
}

records::ProcessGroupUsage process_group_stats(std::uint32_t root, const Grouping& grouping,
                                               const std::vector<platform::ProcessEntry>& entries,
                                               const CpuTable& cpu, const std::optional<PidTable>& gpu) {
  const auto& group = group_of(root, grouping);
  auto members = entries_of(group, entries);
  auto totals = process_group_totals(group, members, cpu);
  records::ProcessGroupUsage usage;
  usage.pid = root;
  usage.cpu = totals.cpu;
  usage.memory = totals.memory;
  usage.gpu = gpu_sum(group, gpu);
  // Counts the pids of the group, whereas `unreadable` below counts snapshot entries that lack CPU
  // time, memory or both.
  usage.processes = group.size();
  usage.unreadable = static_cast<std::uint64_t>(std::count_if(members.begin(), members.end(), [](const auto* e) {
    return !e->cpu_time_ns || !e->working_set_bytes;
  }));
  usage.children = process_tree_rows(root, group, entries, cpu, gpu);
  return usage;
}

records::OwnedProcessUsage process_monitor_owned_row(const records::OwnedProcessRoot& root, const Grouping& grouping,
                                                     const std::vector<platform::ProcessEntry>& entries,
                                                     const CpuTable& cpu, const std::optional<PidTable>& gpu) {
  auto group = process_group_stats(root.pid, grouping, entries, cpu, gpu);
  const bool exited = std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.pid == root.pid; });
  records::OwnedProcessUsage row;
  row.root = root;
  row.cpu = group.cpu;
  row.memory = group.memory;
  row.gpu = group.gpu;
  row.processes = group.processes;
  // The exit check comes first: a root that is gone has no entry of its own to be unreadable and
  // would otherwise pass as "live".
  row.status = exited ? "exited" : group.unreadable == 0 ? "live" : "unavailable";
  row.children = std::move(group.children);
  return row;
}

// ---------------------------------------------------------------- one pass

namespace {

// None means unknown, not zero: none and 5 give 5, and only two nones give none.
std::optional<double> known_sum(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return *a + *b;
}

// Folds another group into `into`: sums of what is known, the rows of each
// group in turn under the first group's root.
void add_group(records::ProcessGroupUsage& into, records::ProcessGroupUsage other) {
  into.cpu = known_sum(into.cpu, other.cpu);
  if (other.memory) into.memory = into.memory.value_or(0) + *other.memory;
  // The cap is applied again after adding, so groups at 60 and 70 show 100. If neither side is
  // known, the field is left as none.
  if (auto gpu = known_sum(into.gpu, other.gpu)) into.gpu = std::min(100.0, *gpu);
  into.processes += other.processes;
  into.unreadable += other.unreadable;
  for (auto& row : other.children) into.children.push_back(std::move(row));
}

}  // namespace

Result<records::ProcessMonitorStats> collect_process_monitor_stats(ProcessStats& stats, MonitorInputs inputs) {
  std::vector<std::uint32_t> roots;
  for (const auto& root : inputs.owned) roots.push_back(root.pid);
  roots.push_back(inputs.app_pid);
  // The program is a root of its own; keeping its pid here as well would report the same tree a
  // second time as the browser's.
  std::erase(inputs.browser_pids, inputs.app_pid);
  roots.insert(roots.end(), inputs.browser_pids.begin(), inputs.browser_pids.end());
  auto notes_pid = inputs.activity.running_pid;
  // Clears only the local copy, so the program isn't measured as the notes agent's child while
  // `running_pid` is still reported as given.
  if (notes_pid && *notes_pid == inputs.app_pid) notes_pid.reset();
  if (notes_pid) roots.push_back(*notes_pid);

  // A failed snapshot returns here, before either meter is touched, so the stored samples remain
  // as they were.
  auto entries = TRY(platform::process_tree_list(roots));
  auto grouping = platform::process_group_descendants(roots, entries);

  std::vector<std::uint32_t> pids;
  for (const auto& entry : entries) pids.push_back(entry.pid);
  std::optional<PidTable> gpu;
  {
    // The lock covers only the sampling and is released before the CPU lock is taken, so the two
    // are never held together.
    std::lock_guard lock(stats.gpu_mutex);
    gpu = stats.gpu.sample(pids);
  }
  CpuTable cpu;
  {
    std::lock_guard lock(stats.cpu_mutex);
    // The clock is read after the lock is taken, so overlapping calls store their times in
    // increasing order.
    auto now = std::chrono::steady_clock::now();
    // sysconf returns -1 on failure; the rate is then computed as for one processor.
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    cpu = process_cpu_usage_update(stats.cpu_samples, entries, now, processors > 0 ? static_cast<unsigned>(processors) : 1);
  }

  auto running = [&](std::uint32_t pid) {
    return std::any_of(entries.begin(), entries.end(), [pid](const auto& e) { return e.pid == pid; });
  };
  records::ProcessMonitorStats result;
  for (const auto& root : inputs.owned)
    result.owned.push_back(process_monitor_owned_row(root, grouping, entries, cpu, gpu));
  for (auto pid : inputs.browser_pids) {
    // A page process that is missing from the snapshot is skipped; if none is running, `browser`
    // stays empty. Owned roots differ: they keep a row marked "exited".
    if (!running(pid)) continue;
    auto group = process_group_stats(pid, grouping, entries, cpu, gpu);
    if (result.browser) add_group(*result.browser, std::move(group));
    else result.browser = std::move(group);
  }
  result.activity = std::move(inputs.activity);
  // `notes_pid` was copied before `inputs.activity` was moved away, so it is still valid here.
  if (notes_pid && running(*notes_pid))
    result.activity.process = process_group_stats(*notes_pid, grouping, entries, cpu, gpu);
  result.app = process_group_stats(inputs.app_pid, grouping, entries, cpu, gpu);
  return result;
}

}  // namespace orvex::process_stats

// ---------------------------------------------------------------- command

namespace orvex::process_stats {
namespace {

using namespace orvex::commands;

MonitorInputs monitor_inputs(const harness::HarnessHost& harness, pty::PtyHost& terminals,
                             browser_view::BrowserTabs& browser, activity::NotesAgent& notes) {
  MonitorInputs inputs;
  // Harness processes come first and terminal sessions after them; the `owned` rows of the result
  // keep this order.
  for (auto& record : harness.process_records())
    inputs.owned.push_back({record.id, record.pid, record.identity, record.cwd, record.kind, record.idle_ms});
  for (auto& session : terminals.snapshot_sessions())
    inputs.owned.push_back({session.id, session.pid, session.identity, session.cwd, session.kind, session.idle_ms});
  inputs.app_pid = static_cast<std::uint32_t>(::getpid());
  inputs.browser_pids = browser_view::live_page_processes(browser);
  auto usage = notes.usage_today();
  inputs.activity.phase = usage.phase;
  inputs.activity.enabled = usage.enabled;
  inputs.activity.today = usage.today;
  inputs.activity.running_pid = usage.running_pid;
  return inputs;
}

// The pass reads /proc for every owned process: blocking work, kept off the
// asynchronous workers.
ORVEX_COMMAND(process_monitor_stats, async,
              params(state<harness::HarnessHost>("harness"), state<pty::PtyHost>("pty"),
                     state<ProcessStats>("stats"), state<browser_view::BrowserTabs>("browser"),
                     state<activity::NotesAgent>("activity")),
              [](harness::HarnessHost& harness, pty::PtyHost& terminals, ProcessStats& stats,
                 browser_view::BrowserTabs& browser,
                 activity::NotesAgent& notes) -> asio::awaitable<Result<records::ProcessMonitorStats>> {
                // The managed states outlive the call; the work copies their
                // records itself (a local moved into the awaited work would be
                // destroyed twice by this compiler's coroutine frames).
                auto work = [&harness, &terminals, &stats, &browser, &notes] {
                  // The inputs are gathered inside the work, so reading the process and session
                  // records also happens off the asynchronous workers.
                  return collect_process_monitor_stats(stats, monitor_inputs(harness, terminals, browser, notes));
                };
                co_return co_await background_work::run_blocking_work(std::move(work));
              });

}  // namespace
}  // namespace orvex::process_stats
