// Results of the process monitor and the resources panel. Written only, all
// keys always; unmeasured values (and floats that are not finite) as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/notes_agent_records.h"

namespace orvex::records {

// One process in the flat children list of a group or an owned root. A node holds no nodes itself,
// so nesting can be told only from parent and depth.
struct ProcessNodeUsage {
  std::uint32_t pid = 0;
  // The system can reuse a pid, so the pid alone does not name one process for good.
  std::optional<std::string> identity;
  std::uint32_t parent = 0;
  std::string name;
  std::uint64_t depth = 0;
  // Empty means not measured and is written as null; a measured zero is written as 0. Keep these
  // three optional, or the two cases become the same.
  std::optional<double> cpu;
  std::optional<std::uint64_t> memory;
  std::optional<double> gpu;
};
// No field is marked json::omit_absent, which is what keeps the key of an empty optional in the
// output. A member added to the struct must be listed here too, or it is not written.
ORVEX_JSON_RECORD(ProcessNodeUsage,
    json::field("pid", &ProcessNodeUsage::pid),
    json::field("identity", &ProcessNodeUsage::identity),
    json::field("parent", &ProcessNodeUsage::parent),
    json::field("name", &ProcessNodeUsage::name),
    json::field("depth", &ProcessNodeUsage::depth),
    json::field("cpu", &ProcessNodeUsage::cpu),
    json::field("memory", &ProcessNodeUsage::memory),
    json::field("gpu", &ProcessNodeUsage::gpu));

// One shape for three uses: the app and the browser in ProcessMonitorStats, and the process of
// NotesAgentProcess.
struct ProcessGroupUsage {
  std::uint32_t pid = 0;
  std::optional<double> cpu;
  std::optional<std::uint64_t> memory;
  std::optional<double> gpu;
  // The two counts are plain numbers and, unlike the totals above, have no way to say "not
  // measured".
  std::uint64_t processes = 0;
  std::uint64_t unreadable = 0;
  std::vector<ProcessNodeUsage> children;
};
ORVEX_JSON_RECORD(ProcessGroupUsage,
    json::field("pid", &ProcessGroupUsage::pid),
    json::field("cpu", &ProcessGroupUsage::cpu),
    json::field("memory", &ProcessGroupUsage::memory),
    json::field("gpu", &ProcessGroupUsage::gpu),
    json::field("processes", &ProcessGroupUsage::processes),
    json::field("unreadable", &ProcessGroupUsage::unreadable),
    json::field("children", &ProcessGroupUsage::children));

// Written whole under "root" in OwnedProcessUsage, so its pid and identity sit one level below the
// usage figures.
struct OwnedProcessRoot {
  std::string id;
  std::uint32_t pid = 0;
  std::optional<std::string> identity;
  std::string cwd;
  std::string kind;
  std::uint64_t idle_ms = 0;
};
ORVEX_JSON_RECORD(OwnedProcessRoot,
    json::field("id", &OwnedProcessRoot::id),
    json::field("pid", &OwnedProcessRoot::pid),
    json::field("identity", &OwnedProcessRoot::identity),
    json::field("cwd", &OwnedProcessRoot::cwd),
    json::field("kind", &OwnedProcessRoot::kind),
    json::field("idleMs", &OwnedProcessRoot::idle_ms));

// Close to ProcessGroupUsage, but the pid is inside root, there is no unreadable count, and status
// is added.
struct OwnedProcessUsage {
  OwnedProcessRoot root;
  std::optional<double> cpu;
  std::optional<std::uint64_t> memory;
  std::optional<double> gpu;
  std::uint64_t processes = 0;
  // Starts empty, which is none of the three values, so the code that fills the record must set
  // it.
  std::string status;  // "live", "unavailable" or "exited"
  std::vector<ProcessNodeUsage> children;
};
ORVEX_JSON_RECORD(OwnedProcessUsage,
    json::field("root", &OwnedProcessUsage::root),
    json::field("cpu", &OwnedProcessUsage::cpu),
    json::field("memory", &OwnedProcessUsage::memory),
    json::field("gpu", &OwnedProcessUsage::gpu),
    json::field("processes", &OwnedProcessUsage::processes),
    json::field("status", &OwnedProcessUsage::status),
    json::field("children", &OwnedProcessUsage::children));

struct NotesAgentProcess {
  NotesAgentPhase phase = NotesAgentPhase::off;
  bool enabled = false;
  NotesAgentCounters today;
  // Separate from process: the record can hold a pid while process is null, and nothing here ties
  // the two together.
  std::optional<std::uint32_t> running_pid;
  std::optional<ProcessGroupUsage> process;
};
ORVEX_JSON_RECORD(NotesAgentProcess,
    json::field("phase", &NotesAgentProcess::phase),
    json::field("enabled", &NotesAgentProcess::enabled),
    json::field("today", &NotesAgentProcess::today),
    json::field("runningPid", &NotesAgentProcess::running_pid),
    json::field("process", &NotesAgentProcess::process));

// The result of `process_monitor_stats`.
struct ProcessMonitorStats {
  // Not optional, so it is written as an object even when its measurements are null, whereas an
  // absent browser is null as a whole.
  ProcessGroupUsage app;
  std::vector<OwnedProcessUsage> owned;
  std::optional<ProcessGroupUsage> browser;
  NotesAgentProcess activity;
};
ORVEX_JSON_RECORD(ProcessMonitorStats,
    json::field("app", &ProcessMonitorStats::app),
    json::field("owned", &ProcessMonitorStats::owned),
    json::field("browser", &ProcessMonitorStats::browser),
    json::field("activity", &ProcessMonitorStats::activity));

// Unlike ProcessNodeUsage, identity, processor use and memory are plain values here, so an unset
// one is written as an empty string or 0.
struct ResourceProcess {
  std::uint32_t pid = 0;
  std::string identity;
  std::string session_id;
  std::string cwd;
  std::string command;
  double cpu_percent = 0;
  std::uint64_t memory_bytes = 0;
  bool agent = false;
};
ORVEX_JSON_RECORD(ResourceProcess,
    json::field("pid", &ResourceProcess::pid),
    json::field("identity", &ResourceProcess::identity),
    json::field("sessionId", &ResourceProcess::session_id),
    json::field("cwd", &ResourceProcess::cwd),
    json::field("command", &ResourceProcess::command),
    json::field("cpuPercent", &ResourceProcess::cpu_percent),
    json::field("memoryBytes", &ResourceProcess::memory_bytes),
    json::field("agent", &ResourceProcess::agent));

// With nothing measured this is still an object, holding two nulls.
struct ResourceUsage {
  std::optional<double> cpu_percent;
  std::optional<std::uint32_t> memory_pressure;
};
ORVEX_JSON_RECORD(ResourceUsage,
    json::field("cpuPercent", &ResourceUsage::cpu_percent),
    json::field("memoryPressure", &ResourceUsage::memory_pressure));

}  // namespace orvex::records
