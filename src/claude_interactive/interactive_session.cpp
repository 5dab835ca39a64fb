/*
 * Holds the running sessions and numbers the hook events of each. A report enters through
 * `record_hook_event`, gets the next sequence number and is kept for polls, which find lost events
 * by the gap-free numbering. The host's map hands out shared pointers, so a session taken with
 * `get` stays valid after it was removed; `close` is what tells its users to end.
 */
#include "claude_interactive/interactive_session.h"

#include <utility>

#include "claude_interactive/approvals.h"

namespace orvex::claude_interactive {

InteractiveSessionState new_interactive_session_state() {
  InteractiveSessionState state;
  state.last_activity = std::chrono::steady_clock::now();
  return state;
}

InteractiveSession::InteractiveSession(std::string native, std::filesystem::path home, InteractiveSessionState initial)
    : native_id(std::move(native)), account_home(std::move(home)), state(std::move(initial)) {}

void InteractiveSession::close() {
  // Callable with or without `state_lock`; a waiter that checked `alive`
  // just before still sees it within its wait slice.
  alive = false;
  changed.notify_all();
}

std::uint64_t record_hook_event_locked(InteractiveSessionState& state, json::Value report) {
  state.last_activity = std::chrono::steady_clock::now();
  // The first event gets 1, so a caller that has seen nothing asks with 0.
  const std::uint64_t sequence = ++state.sequence;
  if (is_claude_approval_request(report)) {
    // Each permission request gets an undecided slot under its sequence, but one that carries an
    // agent id does not enter `open_approvals`. This must precede the move of `report` into the
    // log.
    state.approval_decisions[sequence] = std::nullopt;
    const json::Value* agent = report.find("agent_id");
    if (agent == nullptr || agent->is_null()) state.open_approvals.insert(sequence);
  }
  if (report.is_object()) report.as_object().set("bridgeId", json::Value(sequence));
  // The 4,097th event pushes out number 1, after which a poll from 0 is refused. Approval slots
  // are not dropped along with their events.
  state.events.push_back(InteractiveEvent{sequence, std::move(report)});
  while (state.events.size() > kMaxKeptEvents) state.events.pop_front();
  return sequence;
}

std::uint64_t record_hook_event(InteractiveSession& session, json::Value report) {
  std::lock_guard lock(session.state_lock);
  return record_hook_event_locked(session.state, std::move(report));
}

std::string interactive_terminal_id(std::string_view session_id) {
  std::string id(kTerminalPrefix);
  id += session_id;
  return id;
}

Result<std::shared_ptr<InteractiveSession>> InteractiveHost::get(const std::string& session_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return make_error("Claude Interactive is not running");
  return it->second;
}

Status InteractiveHost::insert_if_unowned(const std::string& session_id, std::shared_ptr<InteractiveSession> session) {
  std::lock_guard lock(sessions_mutex_);
  bool owned = sessions_.contains(session_id);
  // The map is keyed by session id, so a second owner of the same native id can be found only by
  // looking at the entries. Check and insertion share one lock, so two callers cannot both pass.
  for (const auto& [id, other] : sessions_) owned = owned || other->native_id == session->native_id;
  if (owned) return make_error("This Claude conversation already has an interactive owner");
  sessions_.emplace(session_id, std::move(session));
  return ok_status();
}

// Gives nullptr for an unknown id, and does not close the session; the callers do that first.
std::shared_ptr<InteractiveSession> InteractiveHost::remove(const std::string& session_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return nullptr;
  auto session = std::move(it->second);
  sessions_.erase(it);
  return session;
}

}  // namespace orvex::claude_interactive
