/*
 * Process and path helpers built on Linux's /proc and on POSIX calls. The process queries go
 * through read_stat, which reads a process's stat line afresh, so an answer describes one moment
 * and can be stale right after. The tree kill takes such a reading of every process before it
 * sends its first signal. The path helpers fall back to the text they were given when no home or
 * canonical form can be had.
 */
#include "pty/process_support.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/os_error.h"

namespace orvex::pty::support {

namespace {

struct Stat {
  uint32_t ppid = 0;
  uint32_t pgrp = 0;
  uint32_t session = 0;
  char state = '?';
  uint64_t start = 0;
};

std::optional<Stat> read_stat(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name stands in parentheses and may hold spaces or ')' itself, so fields are
  // counted from the last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  Stat st;
  std::string field;
  rest >> st.state >> st.ppid >> st.pgrp >> st.session;
  // Skips fields 7 to 21, which leaves field 22, the start time in clock ticks since boot.
  for (int i = 7; i <= 21 && rest >> field; ++i) {
  }
  if (!(rest >> st.start)) return std::nullopt;
  return st;
}

}  // namespace

std::optional<std::string> process_identity(uint32_t pid) {
  auto st = read_stat(pid);
  // A pid is reused but its start time differs, so "412:9000" and "412:9500" are two processes.
  if (!st || st->start == 0) return std::nullopt;
  return std::to_string(pid) + ":" + std::to_string(st->start);
}

bool process_is_active(uint32_t pid) {
  auto st = read_stat(pid);
  return st && st->state != 'Z' && st->state != 'X';
}

void kill_process_tree(uint32_t pid) {
  uint32_t self = static_cast<uint32_t>(::getpid());
  if (pid <= 1 || pid == self) return;
  std::unordered_map<uint32_t, std::vector<uint32_t>> children;
  std::vector<uint32_t> group;
  if (DIR* dir = ::opendir("/proc")) {
    while (auto* entry = ::readdir(dir)) {
      uint32_t p = static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
      if (p == 0) continue;
      if (auto st = read_stat(p)) {
        children[st->ppid].push_back(p);
        if (st->pgrp == pid || st->session == pid) group.push_back(p);
      }
    }
    ::closedir(dir);
  }
  std::vector<uint32_t> victims{pid};
  // Indexed, because the loop appends to the vector it walks: children of children join until none
  // are left.
  for (size_t i = 0; i < victims.size(); ++i)
    for (uint32_t c : children[victims[i]]) victims.push_back(c);
  // Catches members of the group or session whose parent has ended; a pid listed twice is just
  // signalled twice.
  victims.insert(victims.end(), group.begin(), group.end());
  ::kill(-static_cast<pid_t>(pid), SIGKILL);
  for (uint32_t v : victims)
    if (v > 1 && v != self) ::kill(static_cast<pid_t>(v), SIGKILL);
}

std::optional<std::string> resolve_home_dir() {
  for (const char* key : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(key);
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

std::string expand_home_path(const std::string& path) {
  // "~/src" becomes home plus "/src"; "~bob" stays as it is.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    if (auto home = resolve_home_dir()) return *home + path.substr(1);
  }
  return path;
}

bool path_is_within(const std::string& path, const std::string& folder) {
  std::error_code ec;
  auto a = std::filesystem::weakly_canonical(path, ec);
  if (ec) a = path;
  auto b = std::filesystem::weakly_canonical(folder, ec);
  if (ec) b = folder;
  auto ai = a.begin();
  // Compares whole components, so "/a/bc" is not within "/a/b".
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

namespace {
class Claim : public WorkingCopyClaim {};
}  // namespace

Result<std::unique_ptr<WorkingCopyClaim>> claim_for_process_start(const std::string& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return make_error("Cannot open working directory: " + last_os_error_text());
  std::free(real);
  return std::unique_ptr<WorkingCopyClaim>(new Claim());
}

}  // namespace orvex::pty::support
