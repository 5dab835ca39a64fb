// HarnessHost: the program's one registry of running agent tools. Per
// session id it keeps the agent process serving the session and the
// session's open event stream; it also keeps the runtime binary paths the
// windows agree on and a generation counter that lets a stop of everything
// win against launches still in progress.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "harness/agent_process_job.h"
#include "json/record.h"
#include "platform/unique_fd.h"

namespace orvex::harness {

struct HarnessAccount {
  std::string provider;
  std::string id;
};
ORVEX_JSON_RECORD(HarnessAccount, json::field("provider", &HarnessAccount::provider),
                  json::field("id", &HarnessAccount::id));

// One running agent process, shared by reference count.
struct HarnessProcess {
  std::filesystem::path cwd;
  std::optional<std::string> identity;  // "pid:start time"
  std::optional<HarnessAccount> account;
  std::uint32_t pid = 0;

  std::mutex last_output_mutex;
  std::chrono::steady_clock::time_point last_output = std::chrono::steady_clock::now();

  // Declared before the input pipe, so it is closed after it.
  std::optional<AgentProcessJob> job;

  std::mutex stdin_mutex;
  std::optional<platform::UniqueFd> stdin_pipe;  // absent once closed
};

// Stops the record's process tree, unless its pid names another process by
// now (the identity is checked; a record without one is never signalled).
void kill_process_record_tree(const HarnessProcess& record);

struct HarnessProcessInfo {
  std::string id;
  std::string cwd;
  std::string kind = "structured";
  std::optional<std::string> identity;
  std::uint64_t idle_ms = 0;
  std::uint32_t pid = 0;
};

struct HarnessResourceInfo {
  std::string id;
  std::string cwd;
  std::optional<std::string> identity;
  std::uint32_t pid = 0;
};

// A lock around a map from session id to a shared record; the terminal host
// keeps its sessions the same way.
template <class Record>
struct SessionTable {
  mutable std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<Record>> map;
};

template <class Record>
std::shared_ptr<Record> shared_session_lookup(const SessionTable<Record>& table, const std::string& session_id) {
  std::lock_guard lock(table.mutex);
  auto it = table.map.find(session_id);
  return it == table.map.end() ? nullptr : it->second;
}

// Renews the record's last output time.
template <class Record>
void shared_session_touch(const SessionTable<Record>& table, const std::string& session_id) {
  if (auto record = shared_session_lookup(table, session_id)) {
    std::lock_guard lock(record->last_output_mutex);
    record->last_output = std::chrono::steady_clock::now();
  }
}

// What the launch remembers at its start to know later whether a stop won.
struct LaunchTicket {
  std::uint64_t generation = 0;
  std::uint64_t start_count = 0;
  std::shared_ptr<HarnessProcess> old_process;
};

inline constexpr const char* kPreviousClaudeNotExited =
    "Previous Claude process has not exited; transport change was stopped";

class HarnessHost : public std::enable_shared_from_this<HarnessHost> {
 public:
  HarnessHost() = default;
  HarnessHost(const HarnessHost&) = delete;
  HarnessHost& operator=(const HarnessHost&) = delete;
  // Stops every agent and stream.
  ~HarnessHost();

  const SessionTable<HarnessProcess>& processes() const { return processes_; }

  // Counts a stop of the session and takes its process out.
  std::shared_ptr<HarnessProcess> take_process(const std::string& session_id);
  // The start of a launch: the generation, the new start count and the old
  // process taken out (not yet killed). A launch for an account stays
  // known as that account's until it registers, so that removing the
  // account cancels it.
  LaunchTicket begin_launch(const std::string& session_id, const std::optional<HarnessAccount>& account = std::nullopt);
  // Registers the record when no stop happened since `begin_launch`;
  // otherwise gives it back.
  std::shared_ptr<HarnessProcess> register_process(const std::string& session_id, std::uint64_t start_count,
                                                   std::uint64_t generation, std::shared_ptr<HarnessProcess> record);
  // Removes the session's entry only when it is the process with that pid.
  // Under one hold of the table lock: counts a stop of every session whose
  // process (or launch in progress) belongs to exactly this account and
  // takes the processes out, keyed by session id.
  std::vector<std::pair<std::string, std::shared_ptr<HarnessProcess>>> take_account_processes(
      const std::string& provider, const std::string& account_id);
  std::shared_ptr<HarnessProcess> remove_exited_process(const std::string& session_id, std::uint32_t pid);

  std::vector<HarnessProcessInfo> process_records() const;
  std::vector<HarnessResourceInfo> resource_records() const;
  // True when some agent works in the folder or below it.
  bool any_process_within(const std::filesystem::path& folder) const;

  void kill_session(const std::string& session_id);
  void kill_all();
  // Nothing, or the message when the process did not go (it is put back).
  std::optional<std::string> stop_confirmed(const std::string& session_id);

  // Event streams: the new stream's cancel flag (an older stream of the
  // session is closed first).
  std::shared_ptr<std::atomic<bool>> open_sse_entry(const std::string& session_id);
  void close_sse_stream(const std::string& session_id);

  // The first call fixes the table for the run; every call answers it.
  std::map<std::string, std::string> runtime_binary_paths(std::map<std::string, std::string> paths);
  std::optional<std::string> runtime_binary_path_for(const std::string& provider) const;

  std::uint64_t generation() const { return generation_.load(); }

 private:
  SessionTable<HarnessProcess> processes_;
  std::unordered_map<std::string, std::uint64_t> start_counts_;  // under processes_.mutex
  std::unordered_map<std::string, HarnessAccount> launching_accounts_;  // under processes_.mutex

  std::mutex sse_mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> sse_streams_;

  mutable std::mutex runtime_paths_mutex_;
  std::optional<std::map<std::string, std::string>> runtime_binary_paths_;

  std::atomic<std::uint64_t> generation_{0};
};

// The text of a path with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

}  // namespace orvex::harness
