/*
 * Starts an agent CLI as a managed child process and ties it to a host session. The folder,
 * command and options are checked while the session's old process still runs; begin_launch then
 * hands that process over to be killed. Next come the environment, the child and its pipes. The
 * child is registered with the ticket's start count and generation, and killed if the host refuses
 * it. On success the record keeps stdin, while the child, its output pipes and the credential sync
 * move to the relay.
 */
#include "harness/agent_launch.h"

#include <filesystem>

#include "common/home.h"
#include "common/utf8.h"
#include "worktrees/working_copy.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"
#include "harness/devin_config.h"
#include "harness/output_relay.h"
#include "harness/tool_environment.h"
#include "json/format.h"
#include "json/writer.h"
#include "platform/managed_child.h"
#include "platform/process_snapshot.h"

namespace orvex::harness {
namespace {

// The caller must have checked that codex_store is set, since it is dereferenced at once. Changes
// both the environment and the arguments, and returns the callback that the relay later receives.
Result<std::function<void()>> apply_codex_store(const HarnessSpawnArgs& args, platform::Environment& env,
                                                 std::vector<std::string>& arguments) {
  bool allowed = *args.codex_store == "orvo" && args.binary_provider == "codex" && args.account &&
                 args.account->provider == "codex" && !args.args.empty() && args.args.front() == "app-server";
  if (!allowed) return make_error("Private Orvo storage is only supported for Codex app-server");
  auto& prepare = launch_seams().codex_orvo_home;
  if (!prepare) return make_error("Private Orvo storage is not available in this build");
  PrivateCodexHome run = TRY(prepare(args.account->id));
  const std::string& home = run.home;
  if (!is_valid_utf8(home)) return make_error(std::string(json::msg::kPathNotUtf8));
  // The value after -c is read as TOML, so the path is written as a quoted, escaped string: /tmp/a
  // gives sqlite_home="/tmp/a".
  std::string literal;
  json::append_quoted(literal, home);
  env.set("CODEX_HOME", home);
  env.set("CODEX_SQLITE_HOME", home);
  arguments.push_back("-c");
  arguments.push_back("sqlite_home=" + literal);
  return std::move(run.sync_credentials);
}

}  // namespace

// Allocated once and never freed, so the hooks stay usable during shutdown. Reads here take no
// lock, so set the hooks before launches begin.
LaunchSeams& launch_seams() {
  static LaunchSeams* seams = new LaunchSeams();
  return *seams;
}

Result<std::uint32_t> harness_spawn(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                                    const HarnessSpawnArgs& args) {
  // 1-4: checks that leave an old process of the session running.
  std::string cwd = expand_home_path(args.cwd);
  std::error_code ec;
  // With the error_code form, a path that cannot be examined counts as not a directory instead of
  // throwing.
  if (!std::filesystem::is_directory(cwd, ec)) return make_error("Working directory does not exist: " + cwd);
  if (!command_is_resolved_harness_cli(args.command, args.binary_provider, args.binary_path))
    return make_error("harness_spawn: not a resolved harness CLI");
  std::vector<std::string> arguments;
  if (args.devin_ask_edits.value_or(false)) {
    if (args.binary_provider != "devin" || args.args != std::vector<std::string>{"acp"})
      return make_error("Edit approvals are only supported for `devin acp`");
    // These arguments are placed ahead of "acp" when the caller's own are appended below.
    arguments = TRY(devin_ask_edits_config());
  }
  // Held in a local until the function returns, so it spans the stop of the old process, the start
  // and the registration.
  auto claim = TRY(worktrees::claim_working_copy(cwd, worktrees::WorkingCopyUse::ProcessStart));

  // 5: the launch guard; the old process is stopped for good from here on.
  LaunchTicket ticket = host->begin_launch(args.session_id, args.account);
  // Killing needs the recorded identity as well as the pid, because the system may have reused the
  // number. Pids 0 and 1 are never targets.
  if (auto& old = ticket.old_process; old && old->pid > 1 && old->identity)
    platform::kill_process_tree(old->pid, *old->identity);
  ticket.old_process.reset();

  // 6-7: the command and its environment.
  arguments.insert(arguments.end(), args.args.begin(), args.args.end());
  // A trial build without arguments: a command that cannot be built fails before the account hooks
  // and the private store are run.
  auto shim = build_cli_command(args.command, {});
  if (!shim.ok()) return std::move(shim).take_error();
  platform::Environment env = platform::Environment::current();
  apply_agent_cli_environment(env, args.command);
  if (auto& account_env = launch_seams().provider_account_env) TRY_STATUS(account_env(env, args.account));
  std::function<void()> credential_sync;
  // Runs after the account environment, so the private CODEX_HOME replaces one set there.
  if (args.codex_store) credential_sync = TRY(apply_codex_store(args, env, arguments));
  if (auto& control = launch_seams().control_apply_session_env) control(args.session_id, env);

  // 8-9: start it.
  auto built = TRY(build_cli_command(args.command, arguments));
  platform::ChildCommand command;
  command.program = built.program;
  command.args = built.args;
  command.cwd = cwd;
  command.env = env.entries();
  command.stdin_stream = platform::Stdio::pipe();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = platform::Stdio::pipe();
  auto started = platform::spawn_managed_child(std::move(command));
  if (!started.ok()) return make_error("Failed to start " + args.command + ": " + started.error());
  std::unique_ptr<platform::ChildProcess> child = std::move(started).value();
  auto pid = static_cast<std::uint32_t>(child->pid());
  platform::UniqueFd in = child->take_stdin(), out = child->take_stdout(), err = child->take_stderr();
  const char* missing = !in ? "Failed to open harness stdin"
                        : !out ? "Failed to open harness stdout"
                        : !err ? "Failed to open harness stderr"
                               : nullptr;
  // The child is already running here, so it has to be killed before the error is returned.
  if (missing) {
    platform::kill_process_tree(*child);
    return make_error(missing);
  }
  std::optional<AgentProcessJob> job = create_agent_process_job(pid);

  // 10-11: the record, then registration unless a stop won the race.
  auto record = std::make_shared<HarnessProcess>();
  record->cwd = cwd;
  // An empty identity stays unset, and a later launch then will not kill this pid by number alone.
  if (!child->identity().empty()) record->identity = child->identity();
  record->account = args.account;
  record->pid = pid;
  if (job) record->job.emplace(std::move(*job));
  record->stdin_pipe = std::move(in);
  // A non-null result means the registration was refused, because a stop came in since
  // begin_launch. The new child is then killed and both references to the record are dropped.
  auto given_back = host->register_process(args.session_id, ticket.start_count, ticket.generation, record);
  if (given_back) {
    platform::kill_process_tree(*child);
    given_back.reset();
    record.reset();
    return make_error(kHarnessStartCancelled);  // the child is reaped by its own waiter as it goes
  }
  // The child is moved away here, which is why its pid was read earlier.
  start_process_relay(events, host, args.session_id, std::move(child), std::move(out), std::move(err),
                      std::move(credential_sync));
  return pid;
}

}  // namespace orvex::harness
