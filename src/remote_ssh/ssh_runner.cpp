#include "remote_ssh/ssh_runner.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/base64.h"
#include "common/text.h"
#include "common/utf8.h"
#include "platform/os_error.h"
#include "remote_ssh/askpass.h"
#include "remote_ssh/ssh_jobs.h"

namespace orvex::remote_ssh {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFixedOptions[] = {
    "ConnectTimeout=15",      "ConnectionAttempts=1",     "ServerAliveInterval=15", "ServerAliveCountMax=3",
    "ForwardAgent=no",        "ForwardX11=no",            "ControlMaster=no",       "ControlPath=none",
    "PermitLocalCommand=no",  "ExitOnForwardFailure=yes", "StrictHostKeyChecking=ask",
    "NumberOfPasswordPrompts=3", "ForkAfterAuthentication=no"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

SshCommand ssh_base_command(std::optional<std::uint16_t> port, bool interactive) {
  SshCommand command;
  command.args.push_back("-T");
  for (const char* option : kFixedOptions) {
    command.args.push_back("-o");
    command.args.push_back(option);
  }
  command.args.push_back("-o");
  command.args.push_back(interactive ? "BatchMode=no" : "BatchMode=yes");
  if (port) {
    command.args.push_back("-p");
    command.args.push_back(std::to_string(*port));
  }
  command.env = platform::Environment::current();
  command.env.set("LC_ALL", "C");
  return command;
}

std::string capture_pipe_limited(platform::UniqueFd pipe) {
  std::string kept;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t room = kOutputKeep - std::min(kOutputKeep, kept.size());
    kept.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  return kept;
}

Status feed_child_stdin(platform::UniqueFd pipe, std::string bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = ::write(pipe.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(platform::last_os_error_text());
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Result<std::string> ssh_run_remote_script(const records::SshTarget& target, std::string script, SshSetupJob& job,
                                          const AskpassServer& askpass, SshCommand command,
                                          const std::vector<std::string>& remote_words,
                                          std::chrono::milliseconds timeout) {
  if (remote_ssh_job_cancelled(job)) return make_error(std::string(kCancelled));
  TRY_STATUS(ssh_askpass_env(askpass, command.env));
  command.args.push_back("--");
  command.args.push_back(target.target);
  command.args.insert(command.args.end(), remote_words.begin(), remote_words.end());

  platform::ChildCommand child_command;
  child_command.program = "ssh";
  child_command.args = std::move(command.args);
  child_command.env = command.env.entries();
  child_command.stdin_stream = platform::Stdio::pipe();
  child_command.stdout_stream = platform::Stdio::pipe();
  child_command.stderr_stream = platform::Stdio::pipe();
  child_command.new_session = true;
  auto spawned = platform::spawn_managed_child(std::move(child_command));
  if (!spawned.ok()) return make_error("Could not start OpenSSH: " + spawned.error());
  std::unique_ptr<platform::ChildProcess> child = std::move(spawned).value();

  std::string out, err;
  std::thread writer([pipe = child->take_stdin(), bytes = std::move(script)]() mutable {
    (void)feed_child_stdin(std::move(pipe), std::move(bytes));
  });
  std::thread out_reader([&out, pipe = child->take_stdout()]() mutable { out = capture_pipe_limited(std::move(pipe)); });
  std::thread err_reader([&err, pipe = child->take_stderr()]() mutable { err = capture_pipe_limited(std::move(pipe)); });

  std::optional<platform::ExitStatus> status;
  std::optional<std::string> stopped;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (remote_ssh_job_cancelled(job)) {
      stopped = std::string(kCancelled);
      break;
    }
    if (Clock::now() >= deadline) {
      stopped = "SSH setup timed out. Check the host's network connection and try again.";
      break;
    }
    status = child->try_wait();
    if (status) break;
    std::this_thread::sleep_for(50ms);
  }
  if (!status) {
    platform::kill_process_tree(*child);
    child->wait();
  }
  writer.join();
  out_reader.join();
  err_reader.join();
  if (stopped) return make_error(*stopped);
  if (status->success()) return utf8_lossy(out);
  const std::string error_text = utf8_lossy(err);
  return make_error("SSH setup failed: " + first_chars(trim_whitespace(error_text), 4000));
}

std::vector<std::string> shell_words(ShellKind kind) {
  if (kind == ShellKind::Posix) return {"sh", "-l", "-s"};
  std::string prelude = windows_prelude();
  std::string utf16;
  for (unsigned char c : prelude) {
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  return {"powershell.exe", "-NoLogo", "-NoProfile", "-NonInteractive", "-EncodedCommand", base64_encode(utf16)};
}

std::string windows_prelude() {
  return "$env:PSModulePath = \"$PSHOME\\Modules;$env:PSModulePath\"; "
         "$ErrorActionPreference = 'Stop'; "
         "[Console]::InputEncoding = [Text.UTF8Encoding]::new($false); "
         "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); "
         "try { & ([ScriptBlock]::Create([Console]::In.ReadToEnd())) } "
         "catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";
}

Result<std::string> ssh_run_in_shell(const records::SshTarget& target, ShellKind kind, std::string script,
                                     SshSetupJob& job, const AskpassServer& askpass) {
  return ssh_run_remote_script(target, std::move(script), job, askpass, ssh_base_command(target.port, true),
                               shell_words(kind));
}

Result<ShellKind> shell_kind_from_output(std::string_view output) {
  std::size_t marker = output.find("ORVEX_PLATFORM");
  if (marker == std::string_view::npos)
    return make_error("Could not identify the remote shell. Use cmd.exe, PowerShell, or a Unix shell.");
  std::string_view rest = output.substr(marker + std::string_view("ORVEX_PLATFORM").size());
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_blank(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !is_blank(rest[i])) ++i;
    if (i > start && ascii_lower(rest.substr(start, i - start)) == "windows_nt") return ShellKind::Windows;
  }
  return ShellKind::Posix;
}

Result<ShellKind> remote_ssh_detect_shell(const records::SshTarget& target, SshSetupJob& job,
                                          const AskpassServer& askpass) {
  remote_ssh_job_set_status(job, "Checking the remote machine…");
  std::string output = TRY(ssh_run_remote_script(target, "", job, askpass, ssh_base_command(target.port, true),
                                                 {"echo", "ORVEX_PLATFORM", "$env:OS", "%OS%", "$OS"}));
  return shell_kind_from_output(output);
}

std::string local_machine_name() {
  std::string name;
  if (const char* computer = std::getenv("COMPUTERNAME")) name = std::string(trim_whitespace(computer));
  if (name.empty()) {
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) == 0) name = std::string(trim_whitespace(host));
  }
  name = first_chars(name, 80);
  return name.empty() ? std::string("Orvex desktop") : "Orvex on " + name;
}

std::string shell_quote(ShellKind kind, std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += kind == ShellKind::Posix ? "'\\''" : "''";
    else out += c;
  }
  out += '\'';
  return out;
}

std::string pairing_script(ShellKind kind, std::string_view label) {
  std::string quoted = shell_quote(kind, label);
  if (kind == ShellKind::Posix)
    return "set -eu\n\"$HOME/.orvex-host/bin/orvex-host\" pair --name " + quoted + " --json\n";
  return "$ErrorActionPreference = 'Stop'\n"
         "$base = Join-Path ([Environment]::GetFolderPath('UserProfile')) '.orvex-host'\n"
         "$runtime = (Get-Content -Raw -LiteralPath (Join-Path $base 'runtime-path')).Trim()\n"
         "& (Join-Path $runtime 'node.exe') (Join-Path $runtime 'host.mjs') 'pair' '--name' " + quoted + " '--json'\n"
         "if ($LASTEXITCODE -ne 0) { throw 'Host pairing failed.' }\n";
}

std::string last_line(std::string_view output) {
  if (!output.empty() && output.back() == '\n') output.remove_suffix(1);
  if (!output.empty() && output.back() == '\r') output.remove_suffix(1);
  std::size_t newline = output.rfind('\n');
  return std::string(newline == std::string_view::npos ? output : output.substr(newline + 1));
}

}  // namespace orvex::remote_ssh
