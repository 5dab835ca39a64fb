/*
 * Turns the text files under /proc into process entries, trees and identities. The snapshot walks
 * the numeric folders and parses each stat file for pid, parent and name; the tree functions then
 * follow parent links within that list, and a second stat read adds times and memory for the
 * processes that were kept. Nothing is cached between calls, and processes may end between any two
 * reads, so a failed stat read is handled as a process that is gone.
 */
#include "platform/process_snapshot.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "common/atomic_file.h"
#include "platform/os_error.h"

namespace orvex::platform {
namespace {

// A read error gives the same empty answer as an absent file, so callers have one case to handle.
std::optional<std::string> read_small_file(const std::string& path) {
  auto text = read_file_if_exists(path);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

// The whole text must be a number that fits T: an empty text, "12 " and "12a" all fail, since
// from_chars skips no spaces and the end pointer is checked.
template <class T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool is_all_digits(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Tests by division before multiplying, because the product itself would wrap around; the check
// for zero keeps that division valid.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

}  // namespace

std::string process_display_name(std::string comm, std::string_view cmdline) {
  // The kernel keeps at most 15 bytes of the name; a longer program's
  // argv[0] still carries it whole.
  constexpr std::size_t comm_limit = 15;
  // A shorter name can't have been cut, so it is kept as it is. For "gnome-terminal-" (15 bytes)
  // and an argv[0] of "/usr/libexec/gnome-terminal-server", the base name is longer and begins
  // with comm, so "gnome-terminal-server" is returned.
  if (comm.size() != comm_limit) return comm;
  std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
  auto slash = argv0.rfind('/');
  std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  if (base.size() > comm.size() && base.substr(0, comm.size()) == comm) return std::string(base);
  return comm;
}

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  // "pid (name) state ppid pgrp session ..."; the name may hold spaces and
  // parentheses, so it runs to the last ')'.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcStat stat;
  // The space before '(' has to go, or parse_number would refuse the pid.
  auto pid_text = text.substr(0, open);
  while (!pid_text.empty() && pid_text.back() == ' ') pid_text.remove_suffix(1);
  if (!parse_number(pid_text, stat.pid)) return std::nullopt;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  std::vector<std::string_view> fields;  // fields[0] is field 3 (state)
  std::string_view rest = text.substr(close + 1);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\n')) ++pos;
    std::size_t end = pos;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n') ++end;
    if (end > pos) fields.push_back(rest.substr(pos, end - pos));
    pos = end;
  }
  // The highest index read below is 21 (field 24, resident pages), so 22 entries are the least
  // that can be indexed.
  if (fields.size() < 22) return std::nullopt;
  stat.state = fields[0].empty() ? '?' : fields[0][0];
  // Field n of proc(5) is fields[n - 3].
  if (!parse_number(fields[1], stat.parent_pid) || !parse_number(fields[2], stat.process_group) ||
      !parse_number(fields[3], stat.session) || !parse_number(fields[11], stat.user_ticks) ||
      !parse_number(fields[12], stat.system_ticks) || !parse_number(fields[19], stat.start_time) ||
      !parse_number(fields[21], stat.rss_pages))
    return std::nullopt;
  return stat;
}

std::optional<ProcStat> read_proc_stat(std::uint32_t pid) {
  auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  return parse_proc_stat(*text);
}

Result<std::vector<ProcessEntry>> process_snapshot_list() {
  DIR* dir = ::opendir("/proc");
  if (!dir) return make_error(last_os_error_text());
  std::vector<ProcessEntry> entries;
  while (dirent* item = ::readdir(dir)) {
    if (!is_all_digits(item->d_name)) continue;
    std::uint32_t pid = 0;
    if (!parse_number(std::string_view(item->d_name), pid)) continue;
    auto stat = read_proc_stat(pid);
    if (!stat) continue;  // it ended while we looked
    ProcessEntry entry;
    entry.pid = stat->pid;
    entry.parent_pid = stat->parent_pid;
    std::string cmdline;
    // The command line is read only for names at the 15-byte limit, the one case where
    // process_display_name looks at it. If it can't be read, the empty text leaves the short name
    // in place.
    if (stat->name.size() == 15) cmdline = read_small_file("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
    entry.name = process_display_name(std::move(stat->name), cmdline);
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

// Climbs from each entry towards its ancestors and stops at the first root met. With roots 10 and
// 20 and the chain 30 -> 20 -> 10, root 20 gets 20 and 30, and root 10 gets only itself.
std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> process_group_descendants(
    const std::vector<std::uint32_t>& roots, const std::vector<ProcessEntry>& entries) {
  std::unordered_map<std::uint32_t, std::uint32_t> parent_of;
  for (const auto& entry : entries) parent_of[entry.pid] = entry.parent_pid;
  std::unordered_set<std::uint32_t> root_set(roots.begin(), roots.end());
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> result;
  for (auto root : roots) result.try_emplace(root);
  for (const auto& entry : entries) {
    std::unordered_set<std::uint32_t> visited;
    std::uint32_t current = entry.pid;
    while (true) {
      // Entries are read one after another, so parent links may come from different moments; the
      // visited set ends the climb should they form a loop.
      if (!visited.insert(current).second) break;
      // Tested before the parent lookup, so a root that is missing from the snapshot still
      // collects children that name it as their parent.
      if (root_set.count(current)) {
        result[current].push_back(entry.pid);
        break;
      }
      auto it = parent_of.find(current);
      if (it == parent_of.end() || it->second == 0) break;
      current = it->second;
    }
  }
  return result;
}

Result<std::vector<ProcessEntry>> process_tree_list(const std::vector<std::uint32_t>& roots) {
  auto snapshot = TRY(process_snapshot_list());
  auto groups = process_group_descendants(roots, snapshot);
  std::unordered_set<std::uint32_t> wanted;
  for (const auto& [root, pids] : groups) wanted.insert(pids.begin(), pids.end());
  // At 100 ticks per second one tick is 10,000,000 ns. The lower bound of 1 keeps a failed sysconf
  // (-1) from becoming the divisor.
  static const long tick_ns = 1000000000L / std::max(1L, ::sysconf(_SC_CLK_TCK));
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  std::vector<ProcessEntry> kept;
  for (auto& entry : snapshot) {
    if (!wanted.count(entry.pid)) continue;
    // A process that ended since the snapshot stays in the list, with start_time 0 and no CPU or
    // memory figures.
    if (auto stat = read_proc_stat(entry.pid)) {
      entry.start_time = stat->start_time;
      entry.cpu_time_ns = saturating_mul(stat->user_ticks + stat->system_ticks, tick_ns);
      entry.working_set_bytes = saturating_mul(stat->rss_pages, page_size);
    }
    kept.push_back(std::move(entry));
  }
  return kept;
}

std::optional<std::string> process_identity(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  auto stat = read_proc_stat(pid);
  if (!stat || stat->start_time == 0) return std::nullopt;
  return std::to_string(pid) + ":" + std::to_string(stat->start_time);
}

// Uses the start time stored in the entry and doesn't read /proc again. Entries straight from
// process_snapshot_list still hold 0 there and so have no identity.
std::optional<std::string> process_entry_identity(const ProcessEntry& entry) {
  if (entry.start_time == 0) return std::nullopt;
  return std::to_string(entry.pid) + ":" + std::to_string(entry.start_time);
}

bool process_is_active(std::uint32_t pid) {
  if (pid == 0) return false;
  auto stat = read_proc_stat(pid);
  return stat && stat->state != 'Z' && stat->state != 'X' && stat->state != 'x';
}

Result<bool> process_is_busy(std::uint32_t pid) {
  auto entries = TRY(process_snapshot_list());
  const bool listed = std::any_of(entries.begin(), entries.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
  if (!listed) return true;
  auto groups = process_group_descendants({pid}, entries);
  // A listed pid is always in its own group, so a size of 1 means that it has no descendants.
  return groups[pid].size() > 1;
}

}  // namespace orvex::platform
