#include "platform/orphan_reaper.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/atomic_file.h"
#include "platform/managed_child.h"
#include "platform/process_snapshot.h"
#include "platform/unique_fd.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace orvex::platform {
namespace {

constexpr auto kReapInterval = std::chrono::milliseconds(250);

// What a pass learnt about a live child, kept while the child is there.
struct SeenChild {
  std::uint64_t start_time = 0;
  bool orphan = false;  // carries the marker of another managed pid
};

// Never destroyed: the background pass may still run while the program
// exits and its statics are torn down.
struct ReaperState {
  std::mutex pass_mutex;  // one pass at a time
  std::unordered_map<std::uint32_t, SeenChild> seen;
};

ReaperState& state() {
  static ReaperState* instance = new ReaperState();
  return *instance;
}

void add_pids(std::string_view text, std::vector<std::uint32_t>& out) {
  while (!text.empty()) {
    std::size_t end = std::min(text.find(' '), text.size());
    std::string digits(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    char* stop = nullptr;
    unsigned long pid = std::strtoul(digits.c_str(), &stop, 10);
    if (!digits.empty() && stop && *stop == '\0' && pid > 1) out.push_back(static_cast<std::uint32_t>(pid));
  }
}

// The program's children: every thread's list where the kernel keeps one,
// else a walk of /proc.
std::vector<std::uint32_t> own_children(std::uint32_t self) {
  std::vector<std::uint32_t> children;
  bool listed = false;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* task = ::readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      auto text = read_file_if_exists(std::string("/proc/self/task/") + task->d_name + "/children");
      if (!text.ok() || !text.value()) continue;
      listed = true;
      add_pids(*text.value(), children);
    }
    ::closedir(tasks);
  }
  if (listed) return children;
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* item = ::readdir(dir)) {
      char* end = nullptr;
      unsigned long pid = std::strtoul(item->d_name, &end, 10);
      if (!end || *end || pid <= 1) continue;
      if (auto stat = read_proc_stat(static_cast<std::uint32_t>(pid)); stat && stat->parent_pid == self)
        children.push_back(stat->pid);
    }
    ::closedir(dir);
  }
  return children;
}

// Collects exactly the zombie that was examined: the pidfd holds on to that
// process, so a reused pid can never be reaped in its place.
bool collect(std::uint32_t pid, std::uint64_t start_time, std::uint32_t self) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (!pidfd) return false;
  auto stat = read_proc_stat(pid);
  if (!stat || stat->state != 'Z' || stat->start_time != start_time || stat->parent_pid != self) return false;
  siginfo_t info{};
  int rc;
  do rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &info, WEXITED | WNOHANG);
  while (rc < 0 && errno == EINTR);
  return rc == 0 && info.si_pid != 0;
}

}  // namespace

std::size_t reap_orphans() {
  ReaperState& reaper = state();
  std::lock_guard lock(reaper.pass_mutex);
  auto& seen_children = reaper.seen;
  const auto self = static_cast<std::uint32_t>(::getpid());
  const auto own_group = static_cast<std::uint32_t>(::getpgrp());
  const auto own_session = static_cast<std::uint32_t>(::getsid(0));
  std::unordered_set<std::uint32_t> present;
  std::size_t reaped = 0;
  for (std::uint32_t pid : own_children(self)) {
    auto stat = read_proc_stat(pid);
    if (!stat || stat->parent_pid != self) continue;
    present.insert(pid);
    auto seen = seen_children.find(pid);
    if (seen != seen_children.end() && seen->second.start_time != stat->start_time) {
      seen_children.erase(seen);
      seen = seen_children.end();
    }
    if (stat->state != 'Z') {
      if (seen == seen_children.end()) {
        auto environ = read_file_if_exists("/proc/" + std::to_string(pid) + "/environ");
        std::optional<std::uint32_t> owner;
        if (environ.ok() && environ.value()) owner = managed_marker_pid(*environ.value());
        seen_children[pid] = SeenChild{stat->start_time, owner && *owner != pid};
      }
      continue;
    }
    if (started_by_spawner(pid)) continue;
    bool in_foreign_group = stat->process_group != pid && stat->process_group != own_group;
    // A job that led its own group in a terminal's session and was handed to
    // the program only as it was killed is never seen alive.
    bool foreign_session_leader = stat->process_group == pid && stat->session != own_session;
    bool orphan = in_foreign_group || foreign_session_leader || (seen != seen_children.end() && seen->second.orphan);
    if (orphan && collect(pid, stat->start_time, self)) ++reaped;
  }
  for (auto it = seen_children.begin(); it != seen_children.end();) {
    if (present.count(it->first)) ++it;
    else it = seen_children.erase(it);
  }
  return reaped;
}

void start_orphan_reaper() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      // A full pass when some child has ended, else once a second (to see
      // new children while they live); peeking takes no status.
      for (unsigned tick = 1;; ++tick) {
        std::this_thread::sleep_for(kReapInterval);
        siginfo_t info{};
        bool ended = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        if (ended || tick % 4 == 0) reap_orphans();
      }
    }).detach();
  });
}

}  // namespace orvex::platform
