/*
 * Runs a tool once and collects its exit status and both output streams within a time limit.
 * run_cli_command builds the command line and environment, spawns the child and hands it to
 * wait_child_output, where a detached thread drains the pipes and waits while the caller waits on
 * a future. exec_harness_command reduces the result to text or an error.
 */
#include "harness/cli_runner.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/home.h"
#include "common/utf8.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"

namespace orvex::harness {
namespace {

// Gives the lower-case text after the last dot: "tool.PS1" yields "ps1". A name whose only dot
// comes first, such as ".ps1", has no extension.
std::string file_extension(const std::string& program) {
  auto name = std::filesystem::path(program).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

// Reads both pipes to their ends together, so neither can fill up and block
// the child.
void drain_pipes(platform::UniqueFd out, platform::UniqueFd err, std::string& out_bytes, std::string& err_bytes) {
  // The descriptors are only borrowed here; out and err own them and close them on return.
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  std::string* sinks[2] = {&out_bytes, &err_bytes};
  char buffer[16384];
  int open_count = (out ? 1 : 0) + (err ? 1 : 0);
  // poll skips entries with a negative descriptor, which is how a missing or finished stream
  // leaves the loop.
  if (!out) fds[0].fd = -1;
  if (!err) fds[1].fd = -1;
  while (open_count > 0) {
    // Waits without a limit, since the time-out lies with the caller. A stream ends only when
    // every holder of its write end has closed it, so a descendant that inherited the pipe can
    // keep this going after the child exits.
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN: a hang-up can arrive alone, and the read that
      // follows must then see the end of the stream or the loop would spin.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

Result<CliCommand> build_cli_command(const std::string& program, const std::vector<std::string>& args) {
  if (file_extension(program) == "ps1") {
    const char* own_path = std::getenv("PATH");
    auto host = platform::find_program_in_path("pwsh", own_path ? own_path : "");
    if (!host) return make_error("PowerShell shim " + program + " cannot be launched: no powershell host found");
    // -File must be the last of pwsh's own options, because what follows the script path is passed
    // to the script.
    CliCommand command{*host, {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", program}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    return command;
  }
  return CliCommand{program, args};
}

platform::ChildCommand one_shot_command(const CliCommand& built, const platform::Environment& env) {
  platform::ChildCommand command;
  command.program = built.program;
  command.args = built.args;
  command.env = env.entries();
  command.stdin_stream = platform::Stdio::null();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = platform::Stdio::pipe();
  return command;
}

ChildRun wait_child_output(std::unique_ptr<platform::ChildProcess> child, std::chrono::milliseconds timeout) {
  // Read before the child moves into the thread, because the time-out path needs both for the
  // kill.
  auto pid = static_cast<std::uint32_t>(child->pid());
  std::string identity = child->identity();
  // The thread shares ownership of the promise, so its set_value still has a valid target after a
  // timed-out caller has returned.
  auto promise = std::make_shared<std::promise<ChildRun>>();
  auto future = promise->get_future();
  std::thread([promise, child = std::move(child)]() mutable {
    child->take_stdin().reset();
    ChildRun run;
    // Draining comes before the wait: a child blocked on a full pipe would never exit.
    drain_pipes(child->take_stdout(), child->take_stderr(), run.output.stdout_bytes, run.output.stderr_bytes);
    auto status = child->wait();
    // Neither an exit code nor a signal means the status is unknown; run_cli_command turns this
    // into an error.
    if (!status.code && status.signal == 0) run.outcome = ChildRun::Outcome::WaitFailed;
    run.output.exit_code = status.code_or_signal();
    run.output.signal = status.signal;
    promise->set_value(std::move(run));
  }).detach();
  if (future.wait_for(timeout) == std::future_status::ready) return future.get();
  platform::kill_process_tree(pid, identity);
  return ChildRun{ChildRun::Outcome::TimedOut, {}};
}

Result<CliOutput> run_cli_command(const std::string& program, const std::vector<std::string>& args,
                                  const std::optional<std::string>& cwd, std::chrono::milliseconds timeout,
                                  const std::vector<std::pair<std::string, std::string>>& extra_vars) {
  auto built = TRY(build_cli_command(program, args));
  platform::Environment env = platform::Environment::current();
  for (const auto& [name, value] : extra_vars) env.set(name, value);
  // Takes the tool's own path, not built.program, which is pwsh for a script.
  apply_agent_cli_environment(env, program);
  platform::ChildCommand command = one_shot_command(built, env);
  if (cwd) {
    std::string folder = expand_home_path(*cwd);
    std::error_code ec;
    // A folder that does not exist is skipped without an error and cwd stays unset.
    if (std::filesystem::is_directory(folder, ec)) command.cwd = folder;
  }
  auto child = platform::spawn_managed_child(std::move(command));
  if (!child.ok()) return make_error("Failed to run " + program + ": " + child.error());
  auto run = wait_child_output(std::move(child).value(), timeout);
  switch (run.outcome) {
    case ChildRun::Outcome::Finished:
      return std::move(run.output);
    case ChildRun::Outcome::WaitFailed:
      return make_error("Failed to run " + program + ": the exit status could not be read");
    case ChildRun::Outcome::TimedOut:
      break;
  }
  return make_error(program + " timed out");
}

Result<std::string> exec_harness_command(const std::string& program, const std::vector<std::string>& args,
                                         const std::optional<std::string>& cwd) {
  auto output = TRY(run_cli_command(program, args, cwd, kExecTimeout));
  std::string text = utf8_lossy(output.stdout_bytes);
  // Output outweighs the exit code: exit 1 with "1.2.3" on stdout answers that text, and exit 0
  // with no output answers an empty one.
  if (output.exit_code == 0 || !trim_whitespace(text).empty()) return text;
  return make_error(std::string(trim_whitespace(utf8_lossy(output.stderr_bytes))));
}

}  // namespace orvex::harness
