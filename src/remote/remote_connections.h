// The state of remote machines: the forwards that reach machines set up over
// SSH, the SSH set-up jobs, and the lock around remote-machines.json.
//
// The list of machines lives only in the file; every command reads it afresh
// under the store lock. Lock order: job map, a job, the store lock, the
// forward map; the forward map's lock is never held with an entry's lock.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "background_work/background_work.h"
#include "common/breakable_lock.h"
#include "common/result.h"
#include "records/remote_machines_file.h"

namespace orvex::remote_ssh {
struct SshForwardEntry;
struct SshSetupJob;
}  // namespace orvex::remote_ssh

namespace orvex::remote {

inline constexpr std::string_view kStoreLocked = "Connection store is locked";
inline constexpr std::string_view kSetupUnavailable = "Connection setup is unavailable";

struct Unit {};

class RemoteConnections {
 public:
  RemoteConnections();

  using ForwardMap = std::unordered_map<std::string, std::shared_ptr<remote_ssh::SshForwardEntry>>;
  using JobMap = std::unordered_map<std::string, std::shared_ptr<remote_ssh::SshSetupJob>>;

  std::mutex forwards_mutex;
  ForwardMap forwards;
  BreakableLock<JobMap> jobs{std::string(kSetupUnavailable), {}};
  BreakableLock<Unit> store{std::string(kStoreLocked), {}};

  // At exit: every job is asked to cancel, then the forward map is emptied
  // (its lock released first), which ends each idle forward's ssh.
  void shutdown();
};

// The command bodies' blocking work (the file, token protection, host calls,
// forward starts) on the blocking pool. A plain function rather than a
// coroutine lambda, whose moved-in arguments g++ 12 destroys twice.
template <class F>
auto on_blocking_pool(F work) -> asio::awaitable<background_work::detail::WorkResult<F>> {
  co_return co_await background_work::run_blocking_work(std::move(work));
}

// remote-machines.json in the application-data folder.
Result<std::filesystem::path> remote_machines_path();
// Reads the file; a missing one holds no machines.
Result<records::RemoteMachinesFile> remote_machines_load(const std::filesystem::path& file);
// Writes the list whole, every token protected; nothing is written when a
// token cannot be protected.
Status remote_machines_save(const std::filesystem::path& file, const records::RemoteMachinesFile& list);

// Replaces every machine with the new one's id by it, at the end of the list.
void put_machine_last(records::RemoteMachinesFile& list, records::StoredMachine machine);
// The first saved machine reporting this environment id.
const records::StoredMachine* machine_with_environment(const records::RemoteMachinesFile& list,
                                                       std::string_view environment_id);

// The device token form: 43 characters of A-Z, a-z, 0-9, "-" and "_".
bool device_token_is_well_formed(std::string_view token);

}  // namespace orvex::remote
