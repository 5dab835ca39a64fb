// The interactive Claude host's webview commands.
#include <optional>
#include <string>

#include "claude_interactive/approvals.h"
#include "claude_interactive/interactive_session.h"
#include "commands/command.h"

namespace orvex::claude_interactive {
namespace {
using namespace orvex::commands;

ORVEX_COMMAND(claude_interactive_reply, async,
              params(state<InteractiveHost>("host"), arg<std::string>("sessionId"), arg<std::uint64_t>("requestId"),
                     arg<std::string>("behavior"), arg<std::optional<json::Value>>("updatedInput")),
              [](InteractiveHost& host, std::string session_id, std::uint64_t request_id, std::string behavior,
                 std::optional<json::Value> updated_input) -> Status {
                return reply_to_approval(host, session_id, request_id, behavior, std::move(updated_input));
              });

}  // namespace
}  // namespace orvex::claude_interactive
