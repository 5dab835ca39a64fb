// Starting, stopping and parking the native Claude CLI of an interactive
// session in its terminal ("claude-interactive:" + session id).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "claude_interactive/interactive_session.h"
#include "common/result.h"
#include "pty/pty_host.h"
#include "records/interactive_start.h"
#include "session_store/session_store.h"

namespace orvex::claude_interactive {

// The input checks of a start, in their order; nothing is touched.
Status check_start_input(const records::StartInput& input);

// The CLI's arguments after the executable; `settings_file` follows
// "--settings".
std::vector<std::string> claude_interactive_arguments(const records::StartInput& input,
                                                      const std::filesystem::path& settings_file);

// Checks, resolves the CLI, account and conversation, opens the hook
// endpoint and spawns the CLI at 120 x 40. Blocking; holds `lifecycle_lock`.
Status start_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, session_store::SessionStore& store,
                                const records::StartInput& input);

// Ends the session (known or not) and its terminal.
Status stop_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id);

// Ends the session when it has been idle for `minutes` and nothing could be
// lost; false when it was left running.
Result<bool> park_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id,
                                     std::uint64_t after, std::uint64_t minutes, bool explicit_idle_stop);

// The private folder (0700) of the hook settings files: $XDG_RUNTIME_DIR,
// else the application data folder.
Result<std::filesystem::path> hook_settings_folder();
// Removes settings files left by processes that no longer run.
void remove_stale_hook_settings();

}  // namespace orvex::claude_interactive
