// The process monitor's measurements: the program's own process tree, every
// agent process and terminal session, the browser panes' web process and the
// notes agent's child, each grouped and measured from one process snapshot.
// CPU is a rate between two calls, so the meters keep their last samples in
// the managed state `ProcessStats`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/process_snapshot.h"
#include "records/process_stats_records.h"

namespace orvex::process_stats {

using PidTable = std::unordered_map<std::uint32_t, double>;
using Grouping = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>;

// GPU use from the kernel's DRM client statistics (the "drm-engine-*"
// counters of /proc/<pid>/fdinfo). Disabled for the run where the machine
// has no DRM devices; the first call after start-up only primes it.
class GpuUsageSampler {
 public:
  explicit GpuUsageSampler(std::string proc_root = "/proc", std::string dri_folder = "/dev/dri");
  // pid → percent of the busiest engine type for the given pids, or none
  // when nothing can be measured this time. The caller holds the lock.
  std::optional<PidTable> sample(const std::vector<std::uint32_t>& pids);
  bool disabled() const { return disabled_; }

 private:
  struct EngineKey {
    std::uint32_t pid;
    std::string client;
    std::string engine;
    auto operator<=>(const EngineKey&) const = default;
  };
  std::string proc_root_;
  std::string dri_folder_;
  bool opened_ = false;
  bool primed_ = false;
  bool disabled_ = false;
  std::chrono::steady_clock::time_point last_at_{};
  std::map<EngineKey, std::uint64_t> last_busy_ns_;
};

// Counter items ("pid_{pid}_…_engtype_{type}", percent) → pid → percent of
// its busiest engine type; engines of one type add up, each type capped at
// 100; negative and NaN values count 0; items without a pid are skipped.
PidTable gpu_usage_by_pid(const std::vector<std::pair<std::string, double>>& items);

struct CpuSample {
  std::chrono::steady_clock::time_point at{};
  std::uint64_t cpu_time_ns = 0;
};
using CpuSampleTable = std::map<std::pair<std::uint32_t, std::uint64_t>, CpuSample>;

// pid → percent of the whole machine (or none on a first sighting), from
// the previous samples; the table then holds only these entries' samples.
std::unordered_map<std::uint32_t, std::optional<double>> process_cpu_usage_update(
    CpuSampleTable& samples, const std::vector<platform::ProcessEntry>& entries,
    std::chrono::steady_clock::time_point now, unsigned processors);

using CpuTable = std::unordered_map<std::uint32_t, std::optional<double>>;

struct GroupTotals {
  std::optional<double> cpu;
  std::optional<std::uint64_t> memory;
};
GroupTotals process_group_totals(const std::vector<std::uint32_t>& group,
                                 const std::vector<const platform::ProcessEntry*>& group_entries,
                                 const CpuTable& cpu);

// The rows of a group, depth-first in pre-order from the root.
std::vector<records::ProcessNodeUsage> process_tree_rows(std::uint32_t root, const std::vector<std::uint32_t>& group,
                                                         const std::vector<platform::ProcessEntry>& entries,
                                                         const CpuTable& cpu, const std::optional<PidTable>& gpu);

records::ProcessGroupUsage process_group_stats(std::uint32_t root, const Grouping& grouping,
                                               const std::vector<platform::ProcessEntry>& entries,
                                               const CpuTable& cpu, const std::optional<PidTable>& gpu);

// One row of the monitor's `owned` list: "exited" when the root is not among
// the entries, "unavailable" when a member lacks CPU time or memory.
records::OwnedProcessUsage process_monitor_owned_row(const records::OwnedProcessRoot& root, const Grouping& grouping,
                                                     const std::vector<platform::ProcessEntry>& entries,
                                                     const CpuTable& cpu, const std::optional<PidTable>& gpu);

// The meters kept between calls; two locks, never held together.
struct ProcessStats {
  std::mutex gpu_mutex;
  GpuUsageSampler gpu;
  std::mutex cpu_mutex;
  CpuSampleTable cpu_samples;
};

// What one monitor pass measures besides the program itself.
struct MonitorInputs {
  std::vector<records::OwnedProcessRoot> owned;
  std::uint32_t app_pid = 0;
  // The web processes of the Browser pages; measured together as one group.
  std::vector<std::uint32_t> browser_pids;
  records::NotesAgentProcess activity;  // `process` is filled in here
};

// One pass: snapshot, grouping, GPU then CPU meters, rows. The snapshot's
// error text when it fails.
Result<records::ProcessMonitorStats> collect_process_monitor_stats(ProcessStats& stats, MonitorInputs inputs);

}  // namespace orvex::process_stats
