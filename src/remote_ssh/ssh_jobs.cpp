#include "remote_ssh/ssh_jobs.h"

#include <chrono>
#include <thread>

#include "common/text.h"
#include "common/uuid.h"
#include "remote_ssh/ssh_tunnel.h"

namespace orvex::remote_ssh {
namespace {

using namespace std::chrono_literals;
using commands::AppHandle;
using commands::arg;
using commands::params;
using commands::state;
using remote::RemoteConnections;

constexpr std::size_t kAnswerLimit = 8192;

bool target_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '@' || c == '[' || c == ']' || c == '_';
}

}  // namespace

Result<std::string> remote_ssh_validate_target(std::string_view target, std::optional<std::uint16_t> port) {
  std::string_view t = trim_unicode_space(target);
  bool ok = !t.empty() && t.size() <= 255 && t.front() != '-' && t.front() != '@' && t.back() != '@' &&
            (!port || *port != 0);
  std::size_t ats = 0;
  for (char c : t) {
    if (!target_char(c)) ok = false;
    if (c == '@') ++ats;
  }
  if (!ok || ats > 1) return make_error(std::string(kBadTarget));
  return std::string(t);
}

Result<std::string> remote_ssh_start_job(AppHandle app, records::SshTarget target, std::string name,
                                         std::optional<records::StoredMachine> existing, bool upgrade) {
  auto& state = app.state<RemoteConnections>();
  auto job = std::make_shared<SshSetupJob>(new_uuid_v4());
  {
    auto jobs = TRY(state.jobs.lock());
    for (const auto& [id, other] : *jobs) {
      auto fields = other->fields.lock();
      if (!fields.ok() || !(*fields)->done)
        return make_error("Another SSH connection is being set up. Finish or cancel it first.");
    }
    jobs->clear();
    jobs->emplace(job->id, job);
  }
  try {
    std::thread(remote_connect_thread, app, std::move(target), std::move(name), std::move(existing), job, upgrade)
        .detach();
  } catch (const std::system_error&) {
    remote_ssh_job_finish(state, *job, std::string("The SSH connection could not be started"));
  }
  return job->id;
}

Result<std::shared_ptr<SshSetupJob>> remote_ssh_find_job(RemoteConnections& state, std::string_view id) {
  auto jobs = TRY(state.jobs.lock());
  auto found = jobs->find(std::string(id));
  if (found == jobs->end()) return make_error("Connection setup has expired");
  return found->second;
}

Result<records::SshJobStatus> remote_ssh_job_snapshot(SshSetupJob& job) {
  auto fields = TRY(job.fields.lock());
  return records::SshJobStatus{job.id, fields->message, fields->prompt, fields->done, fields->error, fields->machine};
}

Status remote_ssh_job_answer(SshSetupJob& job, std::string_view prompt_id, std::string answer) {
  auto fields = TRY(job.fields.lock());
  if (!fields->prompt || fields->prompt->id != prompt_id) return make_error("This SSH prompt has expired");
  bool bad = answer.size() > kAnswerLimit || answer.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos ||
             (fields->prompt->confirm && answer != "yes" && answer != "no");
  if (bad) return make_error("Invalid SSH prompt response");
  fields->answer = std::move(answer);
  return ok_status();
}

void remote_ssh_job_cancel(SshSetupJob& job) {
  auto fields = job.fields.lock();
  if (fields.ok() && !(*fields)->done && !(*fields)->finishing) (*fields)->cancelled = true;
}

bool remote_ssh_job_cancelled(SshSetupJob& job) {
  auto fields = job.fields.lock();
  return !fields.ok() || (*fields)->cancelled;
}

void remote_ssh_job_set_status(SshSetupJob& job, std::string message) {
  if (auto fields = job.fields.lock(); fields.ok()) (*fields)->message = std::move(message);
}

std::optional<std::string> remote_ssh_job_ask(SshSetupJob& job, const std::string& prompt, bool confirm) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  {
    auto fields = job.fields.lock();
    if (!fields.ok()) return std::nullopt;
    (*fields)->answer.reset();
    (*fields)->prompt = records::SshPrompt{new_uuid_v4(), prompt, confirm};
  }
  for (;;) {
    {
      auto fields = job.fields.lock();
      if (!fields.ok()) return std::nullopt;
      auto& f = **fields;
      if (f.cancelled || f.done || std::chrono::steady_clock::now() >= deadline) {
        f.prompt.reset();
        f.answer.reset();
        return std::nullopt;
      }
      if (f.answer) {
        std::optional<std::string> answer = std::move(f.answer);
        f.answer.reset();
        f.prompt.reset();
        return answer;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
}

void remote_ssh_job_finish(RemoteConnections& state, SshSetupJob& job, JobOutcome outcome) {
  bool cancelled = true;
  {
    auto fields = job.fields.lock();
    if (fields.ok()) {
      cancelled = (*fields)->cancelled;
      (*fields)->finishing = true;
    }
  }
  std::optional<std::string> error;
  std::optional<records::RemoteMachine> connected;
  if (cancelled) {
    error = std::string(kCancelled);  // a connected machine's forward goes with the outcome
  } else if (auto* text = std::get_if<std::string>(&outcome)) {
    error = *text;
  } else {
    auto& done = std::get<ConnectedMachine>(outcome);
    auto stored = [&]() -> Status {
      auto store = TRY(state.store.lock());
      auto path = TRY(remote::remote_machines_path());
      auto list = TRY(remote::remote_machines_load(path));
      if (const auto* same = remote::machine_with_environment(list, done.machine.environment_id))
        done.machine.id = same->id;
      remote::put_machine_last(list, done.machine);
      TRY_STATUS(remote::remote_machines_save(path, list));
      remote_ssh_put_forward(state, done.machine.id, std::move(done.forward));
      return ok_status();
    }();
    if (stored.ok()) connected = records::RemoteMachine::from(done.machine);
    else error = stored.error();
  }
  auto fields = job.fields.lock();
  if (!fields.ok()) return;
  auto& f = **fields;
  if (connected) {
    f.machine = std::move(connected);
    f.message = "Connected";
  }
  f.error = std::move(error);
  f.done = true;
  f.prompt.reset();
  f.answer.reset();
}

namespace {

ORVEX_COMMAND(remote_ssh_begin, commands::async,
              params(commands::app(), arg<std::string>("target"), arg<std::string>("name"),
                     arg<std::optional<std::uint16_t>>("port")),
              [](AppHandle app, std::string target, std::string name,
                 std::optional<std::uint16_t> port) -> Result<std::string> {
                std::string checked = TRY(remote_ssh_validate_target(target, port));
                std::string label = first_chars(trim_unicode_space(name), 100);
                return remote_ssh_start_job(app, records::SshTarget{checked, port, 3774}, std::move(label),
                                            std::nullopt, false);
              });

ORVEX_COMMAND(remote_ssh_reconnect, commands::async,
              params(commands::app(), arg<std::string>("machineId"), arg<std::optional<bool>>("upgrade")),
              [](AppHandle app, std::string machine_id, std::optional<bool> upgrade) {
                return remote::on_blocking_pool(
                    [app, machine_id = std::move(machine_id), upgrade]() -> Result<std::string> {
                      auto& state = app.state<RemoteConnections>();
                      std::optional<records::StoredMachine> machine;
                      {
                        auto store = TRY(state.store.lock());
                        auto path = TRY(remote::remote_machines_path());
                        auto list = TRY(remote::remote_machines_load(path));
                        for (const auto& m : list.machines)
                          if (m.id == machine_id) {
                            machine = m;
                            break;
                          }
                      }
                      if (!machine) return make_error("Machine is no longer connected");
                      if (!machine->ssh) return make_error("This connection does not use SSH");
                      records::SshTarget target = *machine->ssh;
                      std::string name = machine->name;
                      return remote_ssh_start_job(app, std::move(target), std::move(name), std::move(machine),
                                                  upgrade.value_or(false));
                    });
              });

ORVEX_COMMAND(remote_ssh_poll, commands::sync, params(state<RemoteConnections>("state"), arg<std::string>("jobId")),
              [](RemoteConnections& state, std::string job_id) -> Result<records::SshJobStatus> {
                auto job = TRY(remote_ssh_find_job(state, job_id));
                return remote_ssh_job_snapshot(*job);
              });

ORVEX_COMMAND(remote_ssh_answer, commands::sync,
              params(state<RemoteConnections>("state"), arg<std::string>("jobId"), arg<std::string>("promptId"),
                     arg<std::string>("answer")),
              [](RemoteConnections& state, std::string job_id, std::string prompt_id, std::string answer) -> Status {
                auto job = TRY(remote_ssh_find_job(state, job_id));
                return remote_ssh_job_answer(*job, prompt_id, std::move(answer));
              });

ORVEX_COMMAND(remote_ssh_cancel, commands::sync, params(state<RemoteConnections>("state"), arg<std::string>("jobId")),
              [](RemoteConnections& state, std::string job_id) -> Status {
                auto job = TRY(remote_ssh_find_job(state, job_id));
                remote_ssh_job_cancel(*job);
                return ok_status();
              });

}  // namespace

}  // namespace orvex::remote_ssh
