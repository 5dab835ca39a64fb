// harness_spawn: starts the agent tool that serves one chat session as a
// managed child whose standard streams the program keeps, registers it in
// HarnessHost and starts its relay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/events.h"
#include "harness/harness_host.h"
#include "platform/environment.h"

namespace orvex::harness {

struct HarnessSpawnArgs {
  std::string session_id;
  std::string command;
  std::vector<std::string> args;
  std::string cwd;
  std::optional<HarnessAccount> account;
  std::optional<std::string> binary_provider;
  std::optional<std::string> binary_path;
  std::optional<std::string> codex_store;
  std::optional<bool> devin_ask_edits;
};

// The private Codex home of one orvo run, and the return sync of its login
// that runs when a line of the run carries a credential marker and once
// after it exits.
struct PrivateCodexHome {
  std::string home;
  std::function<void()> sync_credentials;
};

// What other features add to a launch; each is empty until its feature sets
// it at start-up.
struct LaunchSeams {
  // Points the tool at the account's configuration folder.
  std::function<Status(platform::Environment&, const std::optional<HarnessAccount>&)> provider_account_env;
  // Prepares an orvo's private Codex home for the account and its login.
  std::function<Result<PrivateCodexHome>(const std::string& account_id)> codex_orvo_home;
  // The control and app-access variables of the session.
  std::function<void(const std::string& session_id, platform::Environment&)> control_apply_session_env;
};

LaunchSeams& launch_seams();

inline constexpr const char* kHarnessStartCancelled = "Harness start was cancelled";

// The child's process id, or the message of the first failing step.
Result<std::uint32_t> harness_spawn(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                                    const HarnessSpawnArgs& args);

}  // namespace orvex::harness
