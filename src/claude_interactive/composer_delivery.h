// Composer delivery into a native Claude terminal: a message is pasted (never
// with Enter), checked drawn by the terminal's output counter, then submitted
// one step at a time; and the user's own typing into that terminal, which
// takes it over until it is returned to chat.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "claude_interactive/interactive_session.h"
#include "common/result.h"
#include "pty/pty_host.h"
#include "records/agent_tool_records.h"

namespace orvex::claude_interactive {

// "Use the native terminal for slash commands or terminal control
// characters" unless the text is 1 to 524,288 bytes, free of control
// characters but TAB and LF, and is no slash command other than "/compact".
Status check_send_text(std::string_view text);

// One reading of the paste check: the mode once decided, the failure once the
// terminal never drew the paste, nothing to keep polling. `grown` says the
// output count passed the count before the write; `idle` is the time since
// the terminal's last input or output.
std::optional<Result<records::SubmitMode>> paste_check_verdict(std::size_t bytes_written,
                                                               std::chrono::milliseconds elapsed, bool grown,
                                                               std::chrono::milliseconds idle);

// Pastes `text` into the session's terminal after the checks; the result is
// how the terminal drew it. The id counts as attempted from the checks on.
asio::awaitable<Result<records::SubmitMode>> send_to_claude_interactive(InteractiveHost& host, pty::PtyHost& pty,
                                                                        std::string session_id,
                                                                        std::string submission_id, std::string text);

// One submit step for the pending message: "enter", "repaste" (the mode) or
// "abort".
asio::awaitable<Result<std::optional<records::SubmitMode>>> submit_claude_interactive(
    InteractiveHost& host, pty::PtyHost& pty, std::string session_id, std::string submission_id,
    std::string action);

// With `data`: the user types it (and owns the terminal from now); without:
// the terminal goes back to chat.
Status claude_interactive_terminal_input(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id,
                                         const std::optional<std::string>& data);

}  // namespace orvex::claude_interactive
