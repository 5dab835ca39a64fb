// The interactive Claude host's webview commands. File, process and terminal
// work runs on the blocking pool; the managed states outlive every command.
#include <optional>
#include <string>

#include "background_work/background_work.h"
#include "claude_interactive/approvals.h"
#include "claude_interactive/composer_delivery.h"
#include "claude_interactive/interactive_attachments.h"
#include "claude_interactive/interactive_poll.h"
#include "claude_interactive/interactive_session.h"
#include "claude_interactive/interactive_start.h"
#include "commands/command.h"
#include "platform/app_paths.h"
#include "pty/pty_host.h"
#include "session_store/session_store.h"

namespace orvex::claude_interactive {
namespace {
using namespace orvex::commands;
using session_store::SessionStore;

// Runs `work` on the blocking pool and hands back its result unchanged, so a Status or Result
// error reaches the command as it is. `work` is taken by value: the coroutine owns the closure,
// and with it the strings captured in it, across the suspension. The handlers below return before
// the work has run and their own parameters end there, so a handler must capture its arguments by
// value and may capture just the managed states by reference.
template <class F>
auto on_blocking_pool(F work) -> asio::awaitable<decltype(work())> {
  co_return co_await background_work::run_blocking_work(std::move(work));
}

// The start holds the host's lifecycle lock while it probes the CLI's version, touches files and
// spawns the terminal, so it must not run on the thread that serves commands.
ORVEX_COMMAND(claude_interactive_start, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), state<SessionStore>("store"),
                     arg<records::StartInput>("input")),
              [](InteractiveHost& host, pty::PtyHost& pty, SessionStore& store, records::StartInput input) {
                return on_blocking_pool([&host, &pty, &store, input = std::move(input)]() -> Status {
                  return start_claude_interactive(host, pty, store, input);
                });
              });

// Takes the same lifecycle lock as start and park, so it can wait for one of them to finish before
// it does anything.
ORVEX_COMMAND(claude_interactive_stop, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), arg<std::string>("sessionId")),
              [](InteractiveHost& host, pty::PtyHost& pty, std::string session_id) {
                return on_blocking_pool([&host, &pty, session_id = std::move(session_id)]() -> Status {
                  return stop_claude_interactive(host, pty, session_id);
                });
              });

// `after` is the last event sequence the caller has seen; any newer event keeps the session
// running. The answer false means that the session was not idle enough and still runs, which is
// not an error.
ORVEX_COMMAND(claude_interactive_park, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), arg<std::string>("sessionId"),
                     arg<std::uint64_t>("after"), arg<std::uint64_t>("minutes"),
                     arg<std::optional<bool>>("explicitIdleStop")),
              [](InteractiveHost& host, pty::PtyHost& pty, std::string session_id, std::uint64_t after,
                 std::uint64_t minutes, std::optional<bool> explicit_stop) {
                return on_blocking_pool([&host, &pty, session_id = std::move(session_id), after, minutes,
                                         explicit_stop]() -> Result<bool> {
                  // A missing `explicitIdleStop` counts as false, and then `minutes` must be 5 to
                  // 60; with true, 0 is accepted as well and skips the waiting time but none of
                  // the other idle conditions.
                  return park_claude_interactive(host, pty, session_id, after, minutes, explicit_stop.value_or(false));
                });
              });

// Events are chosen by `after` and can be asked for again while they are kept. Transcript lines
// are not: each poll moves the offset stored in the session, so two callers polling one session
// would split the lines between them.
ORVEX_COMMAND(claude_interactive_poll, async,
              params(state<InteractiveHost>("host"), arg<std::string>("sessionId"), arg<std::uint64_t>("after")),
              [](InteractiveHost& host, std::string session_id, std::uint64_t after) {
                return on_blocking_pool([&host, session_id = std::move(session_id), after]() {
                  return poll_claude_interactive(host, session_id, after);
                });
              });

// Goes straight to the approval code without the blocking pool. A missing `updatedInput` stays
// nullopt, distinct from an empty document.
ORVEX_COMMAND(claude_interactive_reply, async,
              params(state<InteractiveHost>("host"), arg<std::string>("sessionId"), arg<std::uint64_t>("requestId"),
                     arg<std::string>("behavior"), arg<std::optional<json::Value>>("updatedInput")),
              [](InteractiveHost& host, std::string session_id, std::uint64_t request_id, std::string behavior,
                 std::optional<json::Value> updated_input) -> Status {
                return reply_to_approval(host, session_id, request_id, behavior, std::move(updated_input));
              });

// Not wrapped in `on_blocking_pool`, unlike start and stop: the handler returns what the callee
// returns and gives its strings up by move.
ORVEX_COMMAND(claude_interactive_send, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), arg<std::string>("sessionId"),
                     arg<std::string>("submissionId"), arg<std::string>("text")),
              [](InteractiveHost& host, pty::PtyHost& pty, std::string session_id, std::string submission_id,
                 std::string text) {
                return send_to_claude_interactive(host, pty, std::move(session_id), std::move(submission_id),
                                                  std::move(text));
              });

ORVEX_COMMAND(claude_interactive_submit, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), arg<std::string>("sessionId"),
                     arg<std::string>("submissionId"), arg<std::string>("action")),
              [](InteractiveHost& host, pty::PtyHost& pty, std::string session_id, std::string submission_id,
                 std::string action) {
                return submit_claude_interactive(host, pty, std::move(session_id), std::move(submission_id),
                                                 std::move(action));
              });

// A missing `data` reaches the callee as nullopt and so stays distinct from an empty string.
ORVEX_COMMAND(claude_interactive_terminal, async,
              params(state<InteractiveHost>("host"), state<pty::PtyHost>("pty"), arg<std::string>("sessionId"),
                     arg<std::optional<std::string>>("data")),
              [](InteractiveHost& host, pty::PtyHost& pty, std::string session_id, std::optional<std::string> data) {
                return on_blocking_pool([&host, &pty, session_id = std::move(session_id),
                                         data = std::move(data)]() -> Status {
                  return claude_interactive_terminal_input(host, pty, session_id, data);
                });
              });

// Takes neither the host nor a terminal, so the command itself does not check that a session with
// this native id is running.
ORVEX_COMMAND(claude_interactive_attachments, async,
              params(arg<std::string>("nativeId"), arg<std::vector<records::InteractiveAttachment>>("attachments")),
              [](std::string native_id, std::vector<records::InteractiveAttachment> attachments) {
                return on_blocking_pool([native_id = std::move(native_id), attachments = std::move(attachments)]()
                                            -> Result<std::vector<std::string>> {
                  // Resolved inside the work, so a failure here becomes the command's error before
                  // a file is written. TRY returns from this lambda, which is why its result type
                  // is spelled out.
                  auto folder = TRY(platform::app_data_folder());
                  return store_interactive_attachments(folder, native_id, attachments);
                });
              });

}  // namespace
}  // namespace orvex::claude_interactive
