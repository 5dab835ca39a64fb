// Remote machines (remote-machines.json), how they are reached over SSH, the
// questions ssh asks back, and the askpass helper's request line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

// The one line the askpass helper sends to the running program.
struct AskpassRequest {
  std::string secret;
  std::string prompt;
  bool confirm = false;
};
ORVEX_JSON_RECORD_NAMED(AskpassRequest, "Request",
    json::field("secret", &AskpassRequest::secret),
    json::field("prompt", &AskpassRequest::prompt),
    json::field("confirm", &AskpassRequest::confirm));

struct SshTarget {
  std::string target;
  std::optional<std::uint16_t> port;
  std::uint16_t remote_port = 0;
};
ORVEX_JSON_RECORD(SshTarget,
    json::field("target", &SshTarget::target),
    json::field("port", &SshTarget::port, json::defaulted),
    json::field("remotePort", &SshTarget::remote_port));

// One element of remote-machines.json. `token` is kept there protected; the
// remote feature turns it into the plain token only to send it.
struct StoredMachine {
  std::string id;
  std::string name;
  std::string endpoint;
  std::string environment_id;
  std::string token;
  std::optional<SshTarget> ssh;
};
ORVEX_JSON_RECORD(StoredMachine,
    json::field("id", &StoredMachine::id),
    json::field("name", &StoredMachine::name),
    json::field("endpoint", &StoredMachine::endpoint),
    json::field("environmentId", &StoredMachine::environment_id),
    json::field("token", &StoredMachine::token),
    json::field("ssh", &StoredMachine::ssh, json::defaulted));

// The machine as the front end sees it: never the token.
struct RemoteMachine {
  std::string id;
  std::string name;
  std::string endpoint;
  std::string environment_id;
  std::optional<SshTarget> ssh;

  static RemoteMachine from(const StoredMachine& m) { return {m.id, m.name, m.endpoint, m.environment_id, m.ssh}; }
};
ORVEX_JSON_RECORD(RemoteMachine,
    json::field("id", &RemoteMachine::id),
    json::field("name", &RemoteMachine::name),
    json::field("endpoint", &RemoteMachine::endpoint),
    json::field("environmentId", &RemoteMachine::environment_id),
    json::field("ssh", &RemoteMachine::ssh));

struct SshPrompt {
  std::string id;
  std::string message;
  bool confirm = false;
};
ORVEX_JSON_RECORD(SshPrompt,
    json::field("id", &SshPrompt::id),
    json::field("message", &SshPrompt::message),
    json::field("confirm", &SshPrompt::confirm));

}  // namespace orvex::records
