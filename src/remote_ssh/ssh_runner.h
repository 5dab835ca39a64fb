// Every remote step is one run of the system's OpenSSH client with one
// fixed set of options; scripts travel on its standard input and texts put
// into them are single-quoted. ssh runs in a session of its own without a
// terminal, so it asks through the askpass channel or fails at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "platform/unique_fd.h"
#include "records/remote_records.h"

namespace orvex::remote_ssh {

struct SshSetupJob;
struct AskpassServer;

enum class ShellKind { Posix, Windows };

inline constexpr std::size_t kOutputKeep = 65536;

// A prepared ssh child: its arguments (the target not yet added) and its
// environment.
struct SshCommand {
  std::vector<std::string> args;
  platform::Environment env;
};

// "-T", the thirteen fixed options, BatchMode, "-p" with a port; LC_ALL=C.
SshCommand ssh_base_command(std::optional<std::uint16_t> port, bool interactive);

// Runs ssh with the script on its standard input and waits at most 300 s,
// checking for cancellation every 50 ms; standard output, or the failure.
Result<std::string> ssh_run_remote_script(const records::SshTarget& target, std::string script, SshSetupJob& job,
                                          const AskpassServer& askpass, SshCommand command,
                                          const std::vector<std::string>& remote_words,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(300));
// The same in a shell of the given kind.
Result<std::string> ssh_run_in_shell(const records::SshTarget& target, ShellKind kind, std::string script,
                                     SshSetupJob& job, const AskpassServer& askpass);

Result<ShellKind> remote_ssh_detect_shell(const records::SshTarget& target, SshSetupJob& job,
                                          const AskpassServer& askpass);
// The kind from the output of "echo ORVEX_PLATFORM $env:OS %OS% $OS".
Result<ShellKind> shell_kind_from_output(std::string_view output);

// The remote words that run a script read from standard input.
std::vector<std::string> shell_words(ShellKind kind);
// The one-line PowerShell prelude that reads and runs standard input.
std::string windows_prelude();

// "Orvex on {COMPUTERNAME}" (else the host name), or "Orvex desktop".
std::string local_machine_name();
std::string pairing_script(ShellKind kind, std::string_view label);
// A single-quoted literal of the shell's language.
std::string shell_quote(ShellKind kind, std::string_view text);

// The last line of an output, its line ending removed.
std::string last_line(std::string_view output);

// Thread bodies: drain a pipe keeping its first 65,536 bytes; write a whole
// buffer to a pipe and close it.
std::string capture_pipe_limited(platform::UniqueFd pipe);
Status feed_child_stdin(platform::UniqueFd pipe, std::string bytes);

}  // namespace orvex::remote_ssh
