/*
 * Keeps permission requests waiting until someone decides them. Each request has a slot in
 * approval_decisions, guarded by state_lock: an empty slot is pending and a filled one is
 * answered. await_approval blocks on the session's condition variable until reply_to_approval or
 * release_open_approvals fills the slot, then takes the answer and erases the slot.
 * claude_hook_permission_response reshapes an answer for the event it belongs to.
 */
#include "claude_interactive/approvals.h"

#include <chrono>
#include <utility>

namespace orvex::claude_interactive {
namespace {

// Upper bound on one sleep, so a session that stops being alive is noticed within about this time
// even if nobody signals the condition variable.
constexpr auto kWaitSlice = std::chrono::milliseconds(250);

const std::string* text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  return member == nullptr ? nullptr : member->if_string();
}

}  // namespace

bool is_claude_approval_request(const json::Value& report) {
  const std::string* event = text_member(report, "hook_event_name");
  if (event == nullptr) return false;
  if (*event == "PermissionRequest") return true;
  const std::string* tool = text_member(report, "tool_name");
  return *event == "PreToolUse" && tool != nullptr && *tool == "AskUserQuestion";
}

json::Value claude_permission_decision(std::string behavior, std::optional<json::Value> updated_input) {
  json::Object decision{{"behavior", json::Value(std::move(behavior))}};
  if (updated_input) decision.set("updatedInput", std::move(*updated_input));
  return json::Object{{"hookSpecificOutput", json::Object{{"decision", std::move(decision)},
                                                          {"hookEventName", "PermissionRequest"}}}};
}

json::Value claude_hook_permission_response(std::string_view event_name, const json::Value& document) {
  if (event_name != "PreToolUse") return document;
  const json::Value* output = document.find("hookSpecificOutput");
  const json::Value* decision = output == nullptr ? nullptr : output->find("decision");
  // The empty object that stands for "terminal" has no decision and passes through unchanged. A
  // decision with behavior "allow" becomes permissionDecision "allow".
  if (decision == nullptr || decision->is_null()) return document;
  json::Object result{{"hookEventName", "PreToolUse"}, {"permissionDecision", (*decision)["behavior"]}};
  if (const json::Value* input = decision->find("updatedInput"); input != nullptr && !input->is_null())
    result.set("updatedInput", *input);
  return json::Object{{"hookSpecificOutput", std::move(result)}};
}

json::Value await_approval(InteractiveSession& session, std::uint64_t request_id) {
  const auto deadline = std::chrono::steady_clock::now() + session.approval_wait;
  std::optional<json::Value> answer;
  {
    std::unique_lock lock(session.state_lock);
    InteractiveSessionState& state = session.state;
    for (;;) {
      auto slot = state.approval_decisions.find(request_id);
      // The slot is checked before the deadline, so an answer already stored when time runs out
      // still counts.
      if (slot != state.approval_decisions.end() && slot->second) {
        answer = std::move(*slot->second);
        state.approval_decisions.erase(slot);
        state.open_approvals.erase(request_id);
        break;
      }
      // Creates the pending slot if none exists yet, because a reply to an id without a slot is
      // refused.
      if (slot == state.approval_decisions.end()) state.approval_decisions.emplace(request_id, std::nullopt);
      const auto now = std::chrono::steady_clock::now();
      if (!session.alive || now >= deadline) break;
      session.changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kWaitSlice, deadline - now));
    }
    // On timeout or closing, the slot goes away in the same locked section that ended the wait, so
    // a late reply gets an error instead of being accepted and lost.
    if (!answer) {
      state.approval_decisions.erase(request_id);
      state.open_approvals.erase(request_id);
    }
  }
  record_hook_event(session, json::Object{{"hook_event_name", "BridgePermissionResolved"},
                                          {"request_id", json::Value(request_id)}});
  if (answer) return std::move(*answer);
  return claude_permission_decision("deny", std::nullopt);
}

// Slots that already hold an answer keep it. This does not signal the condition variable: unless
// the caller does, waiters see the change at their next wake-up.
bool release_open_approvals(InteractiveSessionState& state) {
  bool changed = false;
  for (std::uint64_t id : state.open_approvals) {
    auto slot = state.approval_decisions.find(id);
    if (slot != state.approval_decisions.end() && !slot->second) {
      slot->second = json::Value(json::Object{});
      changed = true;
    }
  }
  state.open_approvals.clear();
  return changed;
}

Status reply_to_approval(InteractiveHost& host, const std::string& session_id, std::uint64_t request_id,
                         const std::string& behavior, std::optional<json::Value> updated_input) {
  if (behavior != "allow" && behavior != "deny" && behavior != "terminal")
    return make_error("Invalid approval decision");
  auto session = TRY(host.get(session_id));
  // A JSON null counts as no updated input, so the decision omits that member.
  if (updated_input && updated_input->is_null()) updated_input.reset();
  // "terminal" stores an object without a decision, which is still a filled slot and ends the
  // wait.
  json::Value document = behavior == "terminal" ? json::Value(json::Object{})
                                                : claude_permission_decision(behavior, std::move(updated_input));
  {
    std::lock_guard lock(session->state_lock);
    auto slot = session->state.approval_decisions.find(request_id);
    if (slot == session->state.approval_decisions.end()) return make_error("This approval is no longer pending");
    // The first reply stands until the waiting thread collects it.
    if (slot->second) return make_error("This approval already has a reply");
    slot->second = std::move(document);
    if (session->state.phase == "permission") session->state.phase = "busy";
  }
  // Waiters for different requests share this condition variable, so all are woken and each checks
  // its own id.
  session->changed.notify_all();
  return ok_status();
}

}  // namespace orvex::claude_interactive
