/*
 * Ends one tool process, together with the processes below it, on behalf of the session that owns
 * it. The request names both the session's root and the target by pid and identity, and these are
 * compared with the current roots and a new process snapshot, since a pid alone may have been
 * reused. Only when the whole list of processes has passed the checks does killing begin, deepest
 * first. Each kill then confirms the identity once more on a pinned process.
 */
#include "process_stop/process_stop.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "commands/command.h"
#include "harness/harness_host.h"
#include "platform/os_error.h"
#include "platform/process_snapshot.h"
#include "platform/unique_fd.h"
#include "pty/pty_host.h"

namespace orvex::process_stop {

namespace {

// Also works as a signal: process_stop_tool() compares errors with this text to recognise a
// process that is already gone. Other failures must not use it.
constexpr const char* kChanged = "This tool exited or changed; refresh the list";

// `depth` is the number of parent steps up to the requested process, which itself has 0.
struct StopItem {
  size_t depth;
  uint32_t pid;
  std::string identity;
};

}  // namespace

Status terminate_process_with_identity(uint32_t pid, const std::string& identity) {
  // The pidfd pins the process; the identity read after it shows whether the
  // pinned process is still the one that was seen.
  platform::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (!pidfd) {
    if (errno == ESRCH) return make_error(kChanged);
    return make_error(platform::last_os_error_text());
  }
  auto now = platform::process_identity(pid);
  // The order matters: an identity read before the pidfd was opened could belong to a process that
  // ended in between, with its pid already passed on. An unreadable identity counts as changed.
  if (!now || *now != identity) return make_error(kChanged);
  // Signals through the descriptor and not the pid, so a process that takes over the number after
  // the check is not hit.
  if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0) {
    if (errno == ESRCH) return make_error(kChanged);  // it ended just now
    return make_error(platform::last_os_error_text());
  }
  return ok_status();
}

Status process_stop_tool(const std::vector<ProcessRoot>& roots, const StopRequest& request) {
  const ProcessRoot* owner = nullptr;
  for (const auto& root : roots)
    if (root.id == request.root_id && root.pid == request.root_pid) {
      owner = &root;
      break;
    }
  // A root without a known identity is refused too, as it can't be matched with the one in the
  // request.
  if (!owner || !owner->identity || *owner->identity != request.root_identity)
    return make_error("The owning session exited or restarted; refresh the list");

  // All roots go into the snapshot, not just the owner, so that other sessions' roots can be
  // recognised and grouped below.
  std::vector<uint32_t> root_pids;
  for (const auto& root : roots) root_pids.push_back(root.pid);
  auto tree = TRY(platform::process_tree_list(root_pids));
  std::unordered_map<uint32_t, const platform::ProcessEntry*> by_pid;
  for (const auto& entry : tree) by_pid[entry.pid] = &entry;

  auto owner_entry = by_pid.find(owner->pid);
  if (owner_entry == by_pid.end()) return make_error("The owning session exited");
  if (platform::process_entry_identity(*owner_entry->second) != owner->identity)
    return make_error("The owning session changed; refresh the list");

  // Covers the root of every session, not only this one, and the program itself.
  bool is_root = std::find(root_pids.begin(), root_pids.end(), request.pid) != root_pids.end();
  if (is_root || request.pid == static_cast<uint32_t>(::getpid()))
    return make_error("Use the session Stop control for an agent or terminal");

  auto target = by_pid.find(request.pid);
  if (target == by_pid.end()) return make_error("This tool exited; refresh the list");
  if (platform::process_entry_identity(*target->second) != request.identity) return make_error(kChanged);

  auto groups = platform::process_group_descendants(root_pids, tree);
  auto owned = groups.find(owner->pid);
  if (owned == groups.end()) return make_error("The owning session exited");
  std::unordered_set<uint32_t> owned_set(owned->second.begin(), owned->second.end());
  if (!owned_set.count(request.pid)) return make_error("This tool is not owned by this session");

  auto below = platform::process_group_descendants({request.pid}, tree);
  std::unordered_set<uint32_t> below_set(below[request.pid].begin(), below[request.pid].end());

  std::vector<StopItem> items;
  for (const auto& entry : tree) {
    // An entry must be both in the owner's group and below the target, so anything grouped
    // elsewhere is left alone.
    if (!owned_set.count(entry.pid) || !below_set.count(entry.pid)) continue;
    auto identity = platform::process_entry_identity(entry);
    if (!identity) return make_error("Tool identity unavailable; refresh the list");
    size_t depth = 0;
    const platform::ProcessEntry* current = &entry;
    while (current->pid != request.pid) {
      auto parent = by_pid.find(current->parent_pid);
      // A parent that started after its child can't be the real one: its pid was reused. A start
      // time of 0 is refused as well, and the depth limit ends the walk if the parent links form a
      // loop.
      if (++depth > tree.size() || parent == by_pid.end() || parent->second->start_time == 0 ||
          parent->second->start_time > current->start_time)
        return make_error("Tool ancestry changed; refresh the list");
      current = parent->second;
    }
    items.push_back({depth, entry.pid, *identity});
  }
  // Puts children before their parents. If 100 is the target, 200 its child and 300 the child of
  // 200, the depths are 0, 1 and 2 and the order is 300, 200, 100.
  std::stable_sort(items.begin(), items.end(), [](const StopItem& a, const StopItem& b) { return a.depth > b.depth; });

  for (const auto& item : items) {
    // Checked again before every kill, because the session can end while the list is being worked
    // through. Processes killed up to then stay killed.
    auto root_now = platform::process_identity(request.root_pid);
    if (!root_now || *root_now != request.root_identity) return make_error("The owning session exited or changed");
    // Ending a process often ends its parent too (a shell waiting for it);
    // an item that is already gone by its turn has nothing left to stop.
    auto stopped = terminate_process_with_identity(item.pid, item.identity);
    // Any other failure ends the loop, leaving the remaining, shallower processes running.
    if (!stopped && stopped.error() != kChanged) return stopped;
  }
  return ok_status();
}

}  // namespace orvex::process_stop

// ---------------------------------------------------------------- command


namespace orvex::process_stop {
namespace {

using namespace orvex::commands;

// Uses the same two sources as the process monitor, so the ids and pids in its `owned` list can be
// found again here.
std::vector<ProcessRoot> collect_roots(const harness::HarnessHost& harness, pty::PtyHost& terminals) {
  std::vector<ProcessRoot> roots;
  for (auto& record : harness.process_records()) roots.push_back({record.id, record.pid, record.identity});
  for (auto& session : terminals.snapshot_sessions()) roots.push_back({session.id, session.pid, session.identity});
  return roots;
}

ORVEX_COMMAND(process_stop_tool, async,
              params(state<harness::HarnessHost>("harness"), state<pty::PtyHost>("pty"), arg<std::string>("rootId"),
                     arg<std::uint32_t>("rootPid"), arg<std::string>("rootIdentity"), arg<std::uint32_t>("pid"),
                     arg<std::string>("identity")),
              [](harness::HarnessHost& harness, pty::PtyHost& terminals, std::string root_id, std::uint32_t root_pid,
                 std::string root_identity, std::uint32_t pid, std::string identity) -> Status {
                // The roots are collected anew for each call, so the caller's earlier view of the
                // session is tested against its present state.
                return process_stop_tool(collect_roots(harness, terminals),
                                         {std::move(root_id), root_pid, std::move(root_identity), pid,
                                          std::move(identity)});
              });

}  // namespace
}  // namespace orvex::process_stop
