/*
 * Keeps the table of running agent processes and event streams by session id, and settles races
 * between launching and stopping. A launch takes a ticket from begin_launch, starts its process
 * without holding the lock, then offers it to register_process. Stops in between raise the
 * session's start count or the host's generation, so the stale ticket is refused. One mutex guards
 * processes, counts and launching accounts; streams and runtime paths have their own.
 */
#include "harness/harness_host.h"

#include "common/utf8.h"
#include "platform/managed_child.h"
#include "platform/process_snapshot.h"
#include "worktrees/path_rules.h"

namespace orvex::harness {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

void kill_process_record_tree(const HarnessProcess& record) {
  // Pids 0 and 1 are never real targets, and a record without an identity is left alone, since a
  // bare pid may by now name another process.
  if (record.pid > 1 && record.identity) platform::kill_process_tree(record.pid, *record.identity);
}

HarnessHost::~HarnessHost() { kill_all(); }

std::shared_ptr<HarnessProcess> HarnessHost::take_process(const std::string& session_id) {
  std::lock_guard lock(processes_.mutex);
  // Raised even when no process is found: a launch may be between ticket and registration, and
  // this is what makes register_process refuse it.
  ++start_counts_[session_id];
  auto it = processes_.map.find(session_id);
  if (it == processes_.map.end()) return nullptr;
  auto record = std::move(it->second);
  processes_.map.erase(it);
  return record;
}

// Opens a launch and hands the previous process to the caller, who has to end it, since it is no
// longer in the table. If the count was 4, the ticket holds 5; a second launch makes it 6, and the
// first can no longer register.
LaunchTicket HarnessHost::begin_launch(const std::string& session_id, const std::optional<HarnessAccount>& account) {
  LaunchTicket ticket;
  std::lock_guard lock(processes_.mutex);
  ticket.generation = generation_.load();
  ticket.start_count = ++start_counts_[session_id];
  if (account) launching_accounts_[session_id] = *account;
  else launching_accounts_.erase(session_id);
  auto it = processes_.map.find(session_id);
  if (it != processes_.map.end()) {
    ticket.old_process = std::move(it->second);
    processes_.map.erase(it);
  }
  return ticket;
}

// Returns nothing when the record was accepted, or hands it back when the ticket is stale; the
// caller then still owns a live process that the table does not know.
std::shared_ptr<HarnessProcess> HarnessHost::register_process(const std::string& session_id,
                                                              std::uint64_t start_count, std::uint64_t generation,
                                                              std::shared_ptr<HarnessProcess> record) {
  std::lock_guard lock(processes_.mutex);
  auto count = start_counts_.find(session_id);
  // With a newer launch under way the entry belongs to that launch, so an outdated ticket must
  // leave it alone.
  if (count != start_counts_.end() && count->second == start_count) launching_accounts_.erase(session_id);
  if (generation_.load() != generation || count == start_counts_.end() || count->second != start_count)
    return record;
  auto& slot = processes_.map[session_id];
  // begin_launch emptied this slot, but stop_confirmed may since have put back a process that
  // would not exit; it must be killed before it is overwritten.
  if (slot) kill_process_record_tree(*slot);
  slot = std::move(record);
  return nullptr;
}

std::vector<std::pair<std::string, std::shared_ptr<HarnessProcess>>> HarnessHost::take_account_processes(
    const std::string& provider, const std::string& account_id) {
  auto belongs = [&](const HarnessAccount& account) { return account.provider == provider && account.id == account_id; };
  std::vector<std::pair<std::string, std::shared_ptr<HarnessProcess>>> taken;
  std::lock_guard lock(processes_.mutex);
  for (auto it = launching_accounts_.begin(); it != launching_accounts_.end();) {
    if (belongs(it->second)) {
      // A launch for this account has no record to take yet, so raising its count makes its later
      // registration fail.
      ++start_counts_[it->first];
      it = launching_accounts_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = processes_.map.begin(); it != processes_.map.end();) {
    if (it->second->account && belongs(*it->second->account)) {
      ++start_counts_[it->first];
      // Records are only moved out, not killed; ending them is up to the caller, outside the lock.
      taken.emplace_back(it->first, std::move(it->second));
      it = processes_.map.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

std::shared_ptr<HarnessProcess> HarnessHost::remove_exited_process(const std::string& session_id,
                                                                   std::uint32_t pid) {
  std::lock_guard lock(processes_.mutex);
  auto it = processes_.map.find(session_id);
  // The pid must match, or the late exit notice of an old process would remove its successor in
  // the same session. The start count stays as it is, so a launch under way is not disturbed.
  if (it == processes_.map.end() || it->second->pid != pid) return nullptr;
  auto record = std::move(it->second);
  processes_.map.erase(it);
  return record;
}

std::vector<HarnessProcessInfo> HarnessHost::process_records() const {
  std::vector<HarnessProcessInfo> out;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(processes_.mutex);
  for (const auto& [id, record] : processes_.map) {
    HarnessProcessInfo info;
    info.id = id;
    info.cwd = path_text(record->cwd);
    info.identity = record->identity;
    info.pid = record->pid;
    // Taken while the table's mutex is held; code that locks both must keep this order to avoid a
    // deadlock.
    std::lock_guard output_lock(record->last_output_mutex);
    auto idle = now - record->last_output;
    // now was read before the locks, so output may have arrived after it; the negative difference
    // is reported as 0.
    info.idle_ms = idle.count() <= 0
                       ? 0
                       : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(idle).count());
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<HarnessResourceInfo> HarnessHost::resource_records() const {
  std::vector<HarnessResourceInfo> out;
  std::lock_guard lock(processes_.mutex);
  for (const auto& [id, record] : processes_.map) out.push_back({id, path_text(record->cwd), record->identity, record->pid});
  return out;
}

bool HarnessHost::any_process_within(const std::filesystem::path& folder) const {
  std::lock_guard lock(processes_.mutex);
  for (const auto& [id, record] : processes_.map)
    if (worktrees::path_is_within(folder, record->cwd)) return true;
  return false;
}

void HarnessHost::kill_session(const std::string& session_id) {
  close_sse_stream(session_id);
  auto record = take_process(session_id);
  if (record) kill_process_record_tree(*record);
}

void HarnessHost::kill_all() {
  std::unordered_map<std::string, std::shared_ptr<HarnessProcess>> taken;
  {
    std::lock_guard lock(processes_.mutex);
    // Raised under the same lock as the swap, so a launch either registered earlier and is in
    // taken, or sees the new generation and is refused.
    ++generation_;
    taken.swap(processes_.map);
  }
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> streams;
  {
    std::lock_guard lock(sse_mutex_);
    streams.swap(sse_streams_);
  }
  for (auto& [id, flag] : streams) flag->store(true);
  streams.clear();
  std::vector<std::shared_ptr<HarnessProcess>> records;
  for (auto& [id, record] : taken) records.push_back(std::move(record));
  taken.clear();
  // Killing happens after both locks are released, so other sessions' calls do not wait for it.
  for (const auto& record : records) kill_process_record_tree(*record);
}

// Empty means stopped, or nothing to stop; a text means the process survived the kill. The
// survivor returns to the table so that a later stop can find it again.
std::optional<std::string> HarnessHost::stop_confirmed(const std::string& session_id) {
  close_sse_stream(session_id);
  auto record = take_process(session_id);
  if (!record) return std::nullopt;
  kill_process_record_tree(*record);
  if (record->pid != 0 && platform::process_is_active(record->pid)) {
    // A pid that now names another process is gone for our purposes.
    bool same = !record->identity || platform::process_identity(record->pid) == record->identity;
    if (same) {
      std::lock_guard lock(processes_.mutex);
      // try_emplace leaves a process registered in the meantime in place instead of overwriting it
      // with the old one.
      processes_.map.try_emplace(session_id, std::move(record));
      return std::string(kPreviousClaudeNotExited);
    }
  }
  return std::nullopt;
}

// The flag is shared: the stream's reader keeps its copy after the table drops the entry, and true
// tells it to stop.
std::shared_ptr<std::atomic<bool>> HarnessHost::open_sse_entry(const std::string& session_id) {
  close_sse_stream(session_id);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(sse_mutex_);
  sse_streams_[session_id] = flag;  // an entry raced in meanwhile is dropped unflagged
  return flag;
}

void HarnessHost::close_sse_stream(const std::string& session_id) {
  std::shared_ptr<std::atomic<bool>> flag;
  {
    std::lock_guard lock(sse_mutex_);
    auto it = sse_streams_.find(session_id);
    if (it == sse_streams_.end()) return;
    flag = std::move(it->second);
    sse_streams_.erase(it);
  }
  flag->exchange(true);
}

std::map<std::string, std::string> HarnessHost::runtime_binary_paths(std::map<std::string, std::string> paths) {
  std::lock_guard lock(runtime_paths_mutex_);
  // The first map wins: after {codex: /a}, a call with {codex: /b} still returns /a.
  if (!runtime_binary_paths_) runtime_binary_paths_ = std::move(paths);
  return *runtime_binary_paths_;
}

// No map set yet and no entry for the provider give the same empty result.
std::optional<std::string> HarnessHost::runtime_binary_path_for(const std::string& provider) const {
  std::lock_guard lock(runtime_paths_mutex_);
  if (!runtime_binary_paths_) return std::nullopt;
  auto it = runtime_binary_paths_->find(provider);
  if (it == runtime_binary_paths_->end()) return std::nullopt;
  return it->second;
}

}  // namespace orvex::harness
