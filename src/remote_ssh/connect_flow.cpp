// The body of every set-up job's thread: from an SSH address to a paired,
// reachable host agent, every ssh question going through the job's askpass
// listener to the window.
#include <chrono>

#include "common/text.h"
#include "common/uuid.h"
#include "json/reader.h"
#include "remote/remote_rpc.h"
#include "remote_ssh/askpass.h"
#include "remote_ssh/install_scripts.h"
#include "remote_ssh/ssh_jobs.h"
#include "remote_ssh/ssh_runner.h"
#include "remote_ssh/ssh_tunnel.h"

namespace orvex::remote_ssh {
namespace {

bool array_has_text(const json::Value* array, std::string_view text) {
  if (!array || !array->is_array()) return false;
  for (const json::Value& v : array->as_array())
    if (v.is_string() && v.as_string() == text) return true;
  return false;
}

using json::member_of;

// The host agent's port from the last line of an install or update run.
Result<std::uint16_t> reported_port(std::string_view output, std::string_view invalid) {
  auto reply = json::parse(last_line(output));
  if (!reply.ok()) return make_error(std::string(invalid));
  const json::Value* port = member_of(*reply, "port");
  if (!port || !port->is_integer() || port->kind() == json::Kind::Int || port->as_uint() < 1 || port->as_uint() > 65535)
    return make_error("Host did not report a valid port");
  return static_cast<std::uint16_t>(port->as_uint());
}

Result<std::string> install_script(ShellKind kind, std::optional<std::uint16_t> update_port) {
  HostRelease release = host_release();
  std::string digests = TRY(fetch_host_digests(release));
  InstallScriptInputs inputs{release.version, release.location, std::move(digests)};
  return update_port ? remote_ssh_update_script(kind, inputs, *update_port) : remote_ssh_install_script(kind, inputs);
}

struct Run {
  SshSetupJob& job;
  const AskpassServer& askpass;
};

Result<ConnectedMachine> connect(Run run, records::SshTarget target, std::string name,
                                 std::optional<records::StoredMachine> existing, bool upgrade) {
  records::StoredMachine machine;
  if (!existing) {
    ShellKind kind = TRY(remote_ssh_detect_shell(target, run.job, run.askpass));
    remote_ssh_job_set_status(run.job, "Installing or starting Orvex Host…");
    std::string script = TRY(install_script(kind, std::nullopt));
    std::string installed = TRY(ssh_run_in_shell(target, kind, std::move(script), run.job, run.askpass));
    target.remote_port = TRY(reported_port(installed, "Host setup returned an invalid response"));

    remote_ssh_job_set_status(run.job, "Pairing this desktop with the host…");
    std::string paired =
        TRY(ssh_run_in_shell(target, kind, pairing_script(kind, local_machine_name()), run.job, run.askpass));
    auto reply = json::parse(last_line(paired));
    if (!reply.ok()) return make_error("Host pairing returned an invalid response");
    const json::Value* token = member_of(*reply, "token");
    if (!token || !token->is_string() || !remote::device_token_is_well_formed(token->as_string()))
      return make_error("Host returned an invalid device credential");
    const json::Value* environment = member_of(*reply, "environmentId");
    if (!environment || !environment->is_string() || environment->as_string().empty())
      return make_error("Host identity is missing");
    machine = records::StoredMachine{new_uuid_v4(), name, "ssh://" + target.target, environment->as_string(),
                                     token->as_string(), target};
  } else if (!upgrade) {
    remote_ssh_job_set_status(run.job, "Reconnecting to the machine…");
    machine = *existing;
    machine.ssh = target;
  } else {
    ShellKind kind = TRY(remote_ssh_detect_shell(target, run.job, run.askpass));
    remote_ssh_job_set_status(run.job, "Updating Orvex Host on the machine…");
    std::string script = TRY(install_script(kind, target.remote_port));
    std::string updated = TRY(ssh_run_in_shell(target, kind, std::move(script), run.job, run.askpass));
    target.remote_port = TRY(reported_port(updated, "Host update returned an invalid response"));
    machine = *existing;
    machine.ssh = target;
  }

  remote_ssh_job_set_status(run.job, "Opening the secure connection…");
  std::unique_ptr<SshForward> forward = TRY(remote_ssh_open_tunnel(target, &run.job, &run.askpass));
  auto described = remote::remote_rpc_call(forward->endpoint(), machine.token, machine.environment_id,
                                           "environment.describe", json::Value(json::Object{}));
  if (!described.ok()) return make_error(described.error());
  const json::Value* version = member_of(*described, "protocolVersion");
  if (!version || !version->is_integer() || version->kind() == json::Kind::Int || version->as_uint() != 1)
    return make_error("This host uses an incompatible protocol version");
  const json::Value* environment = member_of(*described, "environmentId");
  if (!environment || !environment->is_string() || environment->as_string() != machine.environment_id)
    return make_error("Host identity changed. Remove this connection and add the machine again.");
  if (upgrade) {
    const json::Value* capabilities = member_of(*described, "capabilities");
    for (std::string_view needed : {"git.index", "files.list", "files.create", "files.searchContent"})
      if (!array_has_text(capabilities, needed))
        return make_error(
            "The installed host package still lacks Explorer and Changes. Install a newer Orvex release with updated "
            "host packages.");
  }
  if (trim_unicode_space(machine.name).empty()) {
    const json::Value* host_name = member_of(*described, "name");
    machine.name = first_chars(host_name && host_name->is_string() ? host_name->as_string() : target.target, 100);
  }
  return ConnectedMachine{std::move(machine), std::move(forward)};
}

}  // namespace

void remote_connect_thread(commands::AppHandle app, records::SshTarget target, std::string name,
                           std::optional<records::StoredMachine> existing, std::shared_ptr<SshSetupJob> job,
                           bool upgrade) {
  auto& state = app.state<remote::RemoteConnections>();
  auto askpass = askpass_server_start(job);
  if (!askpass.ok()) {
    remote_ssh_job_finish(state, *job, askpass.error());
    return;
  }
  auto connected = connect(Run{*job, *askpass}, std::move(target), std::move(name), std::move(existing), upgrade);
  askpass->request_stop();
  if (connected.ok()) remote_ssh_job_finish(state, *job, std::move(connected).value());
  else remote_ssh_job_finish(state, *job, connected.error());
}

}  // namespace orvex::remote_ssh
