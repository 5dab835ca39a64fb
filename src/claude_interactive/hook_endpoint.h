// The loopback endpoint to which a session's native Claude CLI posts its hook
// reports. The route ("/hook/" + a random UUID) is the endpoint's secret:
// every request must name it exactly, and it never appears in logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "claude_interactive/interactive_session.h"
#include "common/result.h"
#include "json/value.h"

namespace orvex::claude_interactive {

inline constexpr std::size_t kMaxReportBytes = 1'048'576;
inline constexpr std::size_t kMaxDecisionSlots = 32;

// The "--settings" document registering `hook_url` for the 16 hook events.
json::Value claude_hook_settings(const std::string& hook_url, bool fast);

// The phase a main-agent report moves `current` to, or nothing.
std::optional<std::string> claude_hook_next_phase(std::string_view current, std::string_view event_name);

// Background tasks, subagents and detaching tools of one report. Called
// with `state_lock` held.
void track_background_work(InteractiveSessionState& state, const json::Value& report);

// The canonical form of `reported` when it lies inside the account's
// "projects" folder and is named after `native_id`; else nothing.
std::optional<std::filesystem::path> verified_transcript_path(const std::filesystem::path& account_home,
                                                              std::string_view native_id,
                                                              const std::filesystem::path& reported);

// An answer: status, and a JSON body for 200 (empty otherwise).
struct HookAnswer {
  int status = 200;
  std::string body;
};

// Handles one authenticated report body; may wait for the user's decision.
HookAnswer claude_hook_handle_request(const std::shared_ptr<InteractiveSession>& session, std::string_view body);

// A bound, not yet serving, endpoint of one session.
class HookEndpoint {
 public:
  // Binds 127.0.0.1 on a free port and makes a fresh route.
  static Result<std::unique_ptr<HookEndpoint>> open();
  ~HookEndpoint();
  HookEndpoint(const HookEndpoint&) = delete;
  HookEndpoint& operator=(const HookEndpoint&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>/hook/<token>".
  std::string url() const;

  struct Impl;

 private:
  explicit HookEndpoint(std::unique_ptr<Impl> impl);
  friend Status claude_hook_accept_loop(std::unique_ptr<HookEndpoint>, std::shared_ptr<InteractiveSession>);
  std::unique_ptr<Impl> impl_;
};

// Starts serving `endpoint` for `session` on a thread of its own until the
// session closes, then closes the port. An error when no thread could start.
Status claude_hook_accept_loop(std::unique_ptr<HookEndpoint> endpoint, std::shared_ptr<InteractiveSession> session);

}  // namespace orvex::claude_interactive
