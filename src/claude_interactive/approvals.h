// Permission requests and questions of the native Claude CLI, held for the
// user: a decision slot per request, the hook thread's bounded wait, the
// user's reply, and the answer documents the CLI receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "claude_interactive/interactive_session.h"
#include "common/result.h"
#include "json/value.h"

namespace orvex::claude_interactive {

// A "PermissionRequest", or a "PreToolUse" of the tool "AskUserQuestion".
bool is_claude_approval_request(const json::Value& report);

// {"hookSpecificOutput":{"decision":{"behavior":…[,"updatedInput":…]},"hookEventName":"PermissionRequest"}}
json::Value claude_permission_decision(std::string behavior, std::optional<json::Value> updated_input);

// What the CLI gets for `document` answering the event `event_name`: a
// decision turned into the "PreToolUse" form for that event, else unchanged.
json::Value claude_hook_permission_response(std::string_view event_name, const json::Value& document);

// Waits for the request's decision until `approval_wait` passes or the
// session closes (then a denial); logs "BridgePermissionResolved" for it.
json::Value await_approval(InteractiveSession& session, std::uint64_t request_id);

// Gives every open main-agent request still pending the empty answer; true
// when a slot changed. Called with `state_lock` held.
bool release_open_approvals(InteractiveSessionState& state);

// The user's decision: "allow", "deny" or "terminal".
Status reply_to_approval(InteractiveHost& host, const std::string& session_id, std::uint64_t request_id,
                         const std::string& behavior, std::optional<json::Value> updated_input);

}  // namespace orvex::claude_interactive
