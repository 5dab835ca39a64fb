// The running processes of the system, read from /proc: a snapshot, trees
// below given roots, and identities that tell a process apart from a later
// one that reuses its id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;  // 0 for none
  std::string name;              // see process_display_name
  std::optional<std::uint64_t> cpu_time_ns;
  std::optional<std::uint64_t> working_set_bytes;
  std::uint64_t start_time = 0;  // clock ticks since boot; 0 when not read
};

// What /proc/<pid>/stat says about one process.
struct ProcStat {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::uint32_t process_group = 0;
  std::uint32_t session = 0;
  char state = '?';  // R, S, D, Z, T, ...
  std::string name;
  std::uint64_t user_ticks = 0;
  std::uint64_t system_ticks = 0;
  std::uint64_t start_time = 0;
  std::uint64_t rss_pages = 0;
};

// Parses the text of /proc/<pid>/stat; nothing when it is malformed.
std::optional<ProcStat> parse_proc_stat(std::string_view text);
std::optional<ProcStat> read_proc_stat(std::uint32_t pid);

// A process's name: its /proc comm, except that a comm cut at 15 bytes
// gives way to the base name of argv[0] (`cmdline`, NUL-separated) when it
// is that name's beginning.
std::string process_display_name(std::string comm, std::string_view cmdline);

// Every process, in /proc order, with pid, parent and name only.
Result<std::vector<ProcessEntry>> process_snapshot_list();

// Assigns every entry to the nearest root on its own ancestor chain (itself
// included). Every root is a key, also one with no process.
std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> process_group_descendants(
    const std::vector<std::uint32_t>& roots, const std::vector<ProcessEntry>& entries);

// The processes assigned to any root, in snapshot order, with CPU time,
// resident memory and start time filled in as far as /proc allows.
Result<std::vector<ProcessEntry>> process_tree_list(const std::vector<std::uint32_t>& roots);

// True when `pid` is not running or has any descendant; the listing's error
// unchanged.
Result<bool> process_is_busy(std::uint32_t pid);

// "pid:start time" of the live process with that id, or nothing.
std::optional<std::string> process_identity(std::uint32_t pid);
std::optional<std::string> process_entry_identity(const ProcessEntry& entry);

// True while the process exists and has not ended (a zombie has ended).
bool process_is_active(std::uint32_t pid);

}  // namespace orvex::platform
