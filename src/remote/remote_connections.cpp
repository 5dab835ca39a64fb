/*
 * Keeps the shared parts of remote machine handling: the shutdown of jobs and forwards, the path,
 * reading and writing of the machine list, and small lookups on a list in memory. The file
 * functions take no lock themselves, so a caller that loads, changes and saves must hold the store
 * lock throughout, or a concurrent change is lost.
 */
#include "remote/remote_connections.h"

#include "platform/app_paths.h"
#include "platform/os_error.h"
#include "remote_ssh/ssh_jobs.h"
#include "remote_ssh/ssh_tunnel.h"

namespace orvex::remote {

RemoteConnections::RemoteConnections() = default;

void RemoteConnections::shutdown() {
  // A job map that cannot be locked only skips the cancelling; the forwards are still dropped
  // below.
  if (auto table = jobs.lock(); table.ok())
    for (auto& [id, job] : **table) remote_ssh::remote_ssh_job_cancel(*job);
  ForwardMap old;
  {
    // The swap keeps the locked part short and leaves the destruction of entries, which can end
    // ssh processes, outside the lock.
    std::lock_guard<std::mutex> lock(forwards_mutex);
    old.swap(forwards);
  }
  // `old` goes here, after the lock: each entry no request holds ends its ssh.
}

Result<std::filesystem::path> remote_machines_path() {
  auto folder = TRY(platform::app_data_folder());
  return folder / "remote-machines.json";
}

Result<records::RemoteMachinesFile> remote_machines_load(const std::filesystem::path& file) {
  return records::RemoteMachinesFile::read(file);
}

Status remote_machines_save(const std::filesystem::path& file, const records::RemoteMachinesFile& list) {
  // A bare file name has an empty parent path, which is refused before any directory is created.
  if (!file.has_parent_path()) return make_error("Missing connection directory");
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  return list.write(file);
}

void put_machine_last(records::RemoteMachinesFile& list, records::StoredMachine machine) {
  std::erase_if(list.machines, [&](const records::StoredMachine& m) { return m.id == machine.id; });
  // The id must also leave `unreadable`, since the new entry takes the place of whatever was
  // recorded there under it.
  list.unreadable.erase(machine.id);
  list.machines.push_back(std::move(machine));
}

// The pointer leads into the list, so it is valid only until the list's machines are changed, as
// put_machine_last does.
const records::StoredMachine* machine_with_environment(const records::RemoteMachinesFile& list,
                                                       std::string_view environment_id) {
  for (const auto& m : list.machines)
    if (m.environment_id == environment_id) return &m;
  return nullptr;
}

bool device_token_is_well_formed(std::string_view token) {
  if (token.size() != 43) return false;
  for (char c : token)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace orvex::remote
