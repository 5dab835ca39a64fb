// The interactive Claude host's shared state: one `InteractiveSession` per
// running native Claude terminal, owned by the process-wide `InteractiveHost`.
//
// Lock order: `lifecycle_lock`, then either the sessions lock or a session's
// `state_lock`; the sessions lock and a `state_lock` are never held together.
// Commands hold `state_lock` only for short steps (the poll's file read aside).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/result.h"
#include "json/value.h"

namespace orvex::claude_interactive {

inline constexpr std::size_t kMaxKeptEvents = 4096;
inline constexpr std::string_view kTerminalPrefix = "claude-interactive:";

struct InteractiveEvent {
  std::uint64_t sequence = 0;
  json::Value payload;  // the hook report with "bridgeId" = sequence
};

struct PendingSubmission {
  std::string submission_id;
  std::string repaste_keys;
  bool repasted = false;
  std::uint8_t enter_presses = 0;
};

// A permission request's slot: pending (no answer yet) or the answer document.
using DecisionSlot = std::optional<json::Value>;

struct InteractiveSessionState {
  std::string phase = "starting";
  std::deque<InteractiveEvent> events;
  std::optional<std::filesystem::path> transcript_path;
  std::optional<PendingSubmission> pending_submission;
  std::optional<std::chrono::steady_clock::time_point> last_activity;
  std::optional<std::chrono::system_clock::time_point> fork_started_at;
  std::unordered_map<std::uint64_t, DecisionSlot> approval_decisions;
  std::unordered_set<std::string> attempted_submissions;
  std::unordered_set<std::string> background_work;
  std::unordered_set<std::uint64_t> open_approvals;
  std::uint64_t sequence = 0;
  std::uint64_t transcript_offset = 0;
  bool submission_in_flight = false;
  bool terminal_owner = false;
  bool background_uncertain = false;
  bool fork_pending = false;
  bool idle_stop_supported = false;
  bool detached_tool_seen = false;
};

// The empty state of a new session: phase "starting", active now.
InteractiveSessionState new_interactive_session_state();

struct InteractiveSession {
  InteractiveSession(std::string native_id, std::filesystem::path account_home, InteractiveSessionState state);

  // Fixed at creation.
  const std::string native_id;
  const std::filesystem::path account_home;
  // How long a permission request waits for the user before it is denied;
  // ten seconds below the CLI's own hook time-out.
  std::chrono::milliseconds approval_wait{590'000};
  // The CLI's hook settings file; set before the session is shared.
  std::filesystem::path settings_file;

  std::mutex state_lock;
  InteractiveSessionState state;
  std::condition_variable changed;
  std::atomic<bool> alive{true};

  // Sets `alive` false and wakes every waiter; harmless twice.
  void close();
};

// Appends `report` (an object) to the session's log under `state_lock`:
// numbers it, sets "bridgeId", opens a pending slot for a permission request
// (and marks it open when the main agent asked), drops the oldest events
// past 4,096. Returns the new sequence number.
std::uint64_t record_hook_event(InteractiveSession& session, json::Value report);
// The same with `state_lock` already held.
std::uint64_t record_hook_event_locked(InteractiveSessionState& state, json::Value report);

// The terminal session id of an interactive session.
std::string interactive_terminal_id(std::string_view session_id);

class InteractiveHost {
 public:
  std::mutex lifecycle_lock;

  // "Claude Interactive is not running" for an unknown id.
  Result<std::shared_ptr<InteractiveSession>> get(const std::string& session_id);
  // Refused with "This Claude conversation already has an interactive owner"
  // when the id is present or another entry owns the same native id.
  Status insert_if_unowned(const std::string& session_id, std::shared_ptr<InteractiveSession> session);
  std::shared_ptr<InteractiveSession> remove(const std::string& session_id);

 private:
  std::mutex sessions_mutex_;
  std::unordered_map<std::string, std::shared_ptr<InteractiveSession>> sessions_;
};

}  // namespace orvex::claude_interactive
