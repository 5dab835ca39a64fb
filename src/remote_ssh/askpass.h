// The askpass channel: ssh children of a set-up job name this executable as
// their askpass program; it carries each question over a loopback TCP
// connection to a listener of the job, which asks the window and sends the
// answer back. One request line {secret, prompt, confirm} and one answer
// line (a JSON string, or null) per connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/environment.h"

namespace orvex::remote_ssh {

struct SshSetupJob;

inline constexpr std::size_t kAskpassLineLimit = 16384;
inline constexpr std::string_view kPromptTooLong = "SSH prompt exceeded its size limit";

// The handle of one listener. Setting `stop` ends its serving thread within
// 50 ms, or after the question it is serving.
struct AskpassServer {
  std::string secret;  // 64 lower-case hexadecimal characters
  std::uint16_t port = 0;
  std::shared_ptr<std::atomic<bool>> stop;

  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  void request_stop() const { stop->store(true); }
};

// Listens on 127.0.0.1 at a port the system picks; the serving thread asks
// `job` every question that arrives with the right secret.
Result<AskpassServer> askpass_server_start(std::shared_ptr<SshSetupJob> job);

// SSH_ASKPASS (this executable), SSH_ASKPASS_REQUIRE=force, DISPLAY and the
// listener's address and secret.
Status ssh_askpass_env(const AskpassServer& server, platform::Environment& env);

// One line of at most 16,384 bytes including its newline, from a connected
// socket whose time-outs are set.
Result<std::string> askpass_read_line(int fd);

// True for a yes/no question: the kind "confirm", or a prompt holding
// "(yes/no/[fingerprint])" or "(yes/no)".
bool askpass_prompt_is_confirm(std::string_view prompt, std::string_view kind);

// The askpass helper itself: nothing when ORVEX_SSH_ASKPASS_ADDRESS is
// absent or not valid text; else the exit code after printing the answer.
std::optional<int> askpass_client_main(const std::vector<std::string>& args);

}  // namespace orvex::remote_ssh
