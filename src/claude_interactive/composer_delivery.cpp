/*
 * Delivers composer text to the native terminal in two steps, paste and submit.
 * send_to_claude_interactive claims a "ready" session, pastes the text, watches the terminal's
 * output and leaves a pending submission; submit_claude_interactive then presses Enter, pastes
 * once more or aborts. claude_interactive_terminal_input switches between typing in the terminal
 * and the composer. They share the session state under state_lock, which is released during
 * terminal writes and waits, so phase, terminal_owner and submission_in_flight keep the parties
 * apart meanwhile.
 */
#include "claude_interactive/composer_delivery.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

#include "background_work/background_work.h"
#include "claude_interactive/interactive_delivery.h"
#include "common/text.h"
#include "common/unicode.h"

namespace orvex::claude_interactive {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using records::SubmitMode;

constexpr std::size_t kMaxSendBytes = 524'288;
// Attempted ids are not removed in this code, so a session that reaches this number accepts no
// further sends.
constexpr std::size_t kMaxAttemptedSubmissions = 10'000;
constexpr auto kPastePollInterval = 20ms;
constexpr auto kQuietAfter = 1500ms;
constexpr auto kNoisyAfter = 4000ms;
constexpr auto kNeverDrawnAfter = 8000ms;
constexpr auto kReturnAfterSending = 15s;

constexpr const char* kTextRefused = "Use the native terminal for slash commands or terminal control characters";
constexpr const char* kNotAtPrompt = "The native CLI is not at an available chat prompt. Review its terminal.";
constexpr const char* kLedgerRefused =
    "Submission already attempted or session delivery ledger full; review the terminal";
constexpr const char* kOwnershipChanged = "Native input ownership changed after paste; no Enter was sent";
constexpr const char* kNeverDrawn =
    "Input was pasted but the native terminal never drew it. Review the native terminal; no Enter was sent and "
    "this input must not be resent automatically.";
constexpr const char* kNotWaiting = "This prompt is no longer waiting to be submitted";
constexpr const char* kStepRefused = "That submit step is not allowed for this prompt";

// Tab and newline pass, while carriage return, escape and other control bytes do not. The second
// byte is needed for U+0080 to U+009F: C2 85 is refused, but C3 A9 (é) passes.
bool is_refused_control(unsigned char byte, unsigned char next) {
  if (byte == '\t' || byte == '\n') return false;
  if (byte < 0x20 || byte == 0x7f) return true;
  return byte == 0xc2 && next >= 0x80 && next <= 0x9f;  // U+0080 to U+009F
}

// Terminal writes can block on a full input buffer: they run on the blocking pool.
asio::awaitable<Status> write_terminal(pty::PtyHost& pty, std::string id, std::string data) {
  // A named task: temporaries inside a co_await expression are not safe with this compiler.
  auto job = [&pty, id = std::move(id), data = std::move(data)]() -> Status { return pty.write(id, data); };
  co_return co_await background_work::run_blocking_work(std::move(job));
}

// Polls until paste_check_verdict decides. The caller must take count_before ahead of the write,
// or output drawn early would be missed.
asio::awaitable<Result<SubmitMode>> check_paste_delivery(InteractiveSession& session, const std::string& terminal,
                                                         pty::PtyHost& pty, std::size_t bytes_written,
                                                         std::uint64_t count_before) {
  const auto started = Clock::now();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (true) {
    {
      // The lock covers this check alone and is released before the coroutine suspends. A user who
      // takes over the terminal, a changed phase or a closed session ends the check with an error.
      std::lock_guard lock(session.state_lock);
      if (session.state.phase != "sending" || session.state.terminal_owner || !session.alive.load())
        co_return make_error(kOwnershipChanged);
    }
    auto activity = pty.output_activity(terminal);
    if (!activity) co_return std::move(activity).take_error();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(activity->idle);
    // Growth is measured against the count from before the paste, so earlier output does not pass
    // for the drawn text.
    if (auto verdict = paste_check_verdict(bytes_written, elapsed, activity->total > count_before, idle))
      co_return std::move(*verdict);
    timer.expires_after(kPastePollInterval);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<Result<SubmitMode>> deliver_to_native_terminal(InteractiveSession& session,
                                                               const std::string& session_id, pty::PtyHost& pty,
                                                               std::string keys) {
  const auto terminal = interactive_terminal_id(session_id);
  auto before = pty.output_activity(terminal);
  if (!before) co_return std::move(before).take_error();
  // Read here because the next statement moves the keys away.
  const auto bytes = keys.size();
  auto written = co_await write_terminal(pty, terminal, std::move(keys));
  if (!written) co_return std::move(written).take_error();
  co_return co_await check_paste_delivery(session, terminal, pty, bytes, before->total);
}

}  // namespace

// Empty text is refused as well as text over the size limit.
Status check_send_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxSendBytes) return make_error(kTextRefused);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (is_refused_control(static_cast<unsigned char>(text[i]), next)) return make_error(kTextRefused);
  }
  // Leading white space is skipped so that it cannot hide a slash command. " /compact " passes and
  // " /clear" is refused; a slash later in the text is fine.
  std::size_t lead = 0;
  while (lead < text.size()) {
    const auto n = white_space_at(text, lead);
    if (n == 0) break;
    lead += n;
  }
  if (lead < text.size() && text[lead] == '/' && trim_unicode_space(text) != "/compact")
    return make_error(kTextRefused);
  return ok_status();
}

// An empty return means keep polling. For 6400 bytes the base is 500 + 100 = 600 ms: quiet needs
// that much time plus 1500 ms without output, noisy comes at 4600 ms if output keeps flowing, and
// the error at 8600 ms if nothing was drawn.
std::optional<Result<SubmitMode>> paste_check_verdict(std::size_t bytes_written, std::chrono::milliseconds elapsed,
                                                      bool grown, std::chrono::milliseconds idle) {
  // Adding 63 rounds up, so even a single byte adds 1 ms.
  const auto base = 500ms + std::chrono::milliseconds((bytes_written + 63) / 64);
  if (grown && elapsed >= base && idle >= kQuietAfter) return Result<SubmitMode>(SubmitMode::quiet);
  if (grown && elapsed >= base + kNoisyAfter) return Result<SubmitMode>(SubmitMode::noisy);
  if (!grown && elapsed >= base + kNeverDrawnAfter) return Result<SubmitMode>(make_error(kNeverDrawn));
  return std::nullopt;
}

asio::awaitable<Result<SubmitMode>> send_to_claude_interactive(InteractiveHost& host, pty::PtyHost& pty,
                                                               std::string session_id, std::string submission_id,
                                                               std::string text) {
  if (auto checked = check_send_text(text); !checked) co_return std::move(checked).take_error();
  auto found = host.get(session_id);
  if (!found) co_return std::move(found).take_error();
  auto session = std::move(*found);
  {
    std::lock_guard lock(session->state_lock);
    auto& state = session->state;
    if (state.phase != "ready" || state.terminal_owner || !session->alive.load()) co_return make_error(kNotAtPrompt);
    // The id is recorded before anything is pasted, so sending it again is refused even when the
    // first attempt failed. This prevents a text from being pasted twice under one id.
    if (state.attempted_submissions.size() >= kMaxAttemptedSubmissions ||
        !state.attempted_submissions.insert(submission_id).second)
      co_return make_error(kLedgerRefused);
    state.last_activity = Clock::now();
    // Set in the same locked section as the "ready" check, so two sends cannot both pass it. The
    // paste check also relies on this phase being in place.
    state.phase = "sending";
    state.submission_in_flight = true;
    state.pending_submission.reset();
  }
  auto keys = terminal_delivery_keys(text, true);
  auto delivered = co_await deliver_to_native_terminal(*session, session_id, pty, std::move(keys));
  std::lock_guard lock(session->state_lock);
  auto& state = session->state;
  // Cleared on success and failure alike; while it is set, submit steps and terminal typing are
  // refused.
  state.submission_in_flight = false;
  if (delivered) {
    // The phase stays "sending" and the text is still unsubmitted. The stored keys allow a later
    // repaste, with no repaste used and no Enter pressed so far.
    state.pending_submission = PendingSubmission{submission_id, terminal_delivery_keys_any(text), false, 0};
  } else if (state.phase == "sending") {
    // After a failed delivery the terminal may or may not hold the text, hence "unconfirmed". A
    // phase that something else set in the meantime is left as it is.
    state.phase = "unconfirmed";
  }
  co_return delivered;
}

// The result carries a mode only after a successful repaste; "enter" and "abort" return an empty
// optional.
asio::awaitable<Result<std::optional<SubmitMode>>> submit_claude_interactive(InteractiveHost& host,
                                                                            pty::PtyHost& pty,
                                                                            std::string session_id,
                                                                            std::string submission_id,
                                                                            std::string action) {
  auto found = host.get(session_id);
  if (!found) co_return std::move(found).take_error();
  auto session = std::move(*found);
  std::string repaste_keys;
  {
    std::lock_guard lock(session->state_lock);
    auto& state = session->state;
    if (!session->alive.load()) co_return make_error("Interactive Claude is not running");
    // The id must match the pending submission, so a step meant for an earlier prompt cannot act
    // on a newer one.
    if (state.phase != "sending" || state.terminal_owner || !state.pending_submission ||
        state.submission_in_flight || state.pending_submission->submission_id != submission_id)
      co_return make_error(kNotWaiting);
    auto& pending = *state.pending_submission;
    // Up to three presses are allowed, each counted before its write, so a failed write uses one
    // up too.
    if (action == "enter" && pending.enter_presses < 3) {
      ++pending.enter_presses;
    } else if (action == "repaste" && pending.enter_presses == 0 && !pending.repasted) {
      pending.repasted = true;
      state.submission_in_flight = true;
      // Copied out because the pending submission must not be read once the lock is released.
      repaste_keys = pending.repaste_keys;
    } else if (action == "abort" && pending.enter_presses == 0) {
      state.pending_submission.reset();
      state.phase = "ready";
    } else {
      co_return make_error(kStepRefused);
    }
    state.last_activity = Clock::now();
  }
  if (action == "abort") co_return std::optional<SubmitMode>{};
  if (action == "enter") {
    auto terminal = interactive_terminal_id(session_id);
    std::string enter = "\r";
    // Written after the lock is released, as the write can block. The phase stays "sending" here.
    auto written = co_await write_terminal(pty, std::move(terminal), std::move(enter));
    if (!written) co_return std::move(written).take_error();
    co_return std::optional<SubmitMode>{};
  }
  auto delivered = co_await deliver_to_native_terminal(*session, session_id, pty, std::move(repaste_keys));
  std::lock_guard lock(session->state_lock);
  auto& state = session->state;
  state.submission_in_flight = false;
  if (!delivered) {
    if (state.phase == "sending") {
      state.phase = "unconfirmed";
      // Dropping the pending submission makes further submit steps for this prompt fail.
      state.pending_submission.reset();
    }
    co_return std::move(delivered).take_error();
  }
  co_return std::optional<SubmitMode>{*delivered};
}

// Missing data asks to return to the composer; present data is typed into the terminal. Empty data
// claims the terminal without writing anything.
Status claude_interactive_terminal_input(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id,
                                         const std::optional<std::string>& data) {
  auto session = TRY(host.get(session_id));
  {
    std::lock_guard lock(session->state_lock);
    auto& state = session->state;
    // A slot without a value is a request still waiting for its decision.
    const bool slot_pending = std::any_of(state.approval_decisions.begin(), state.approval_decisions.end(),
                                          [](const auto& entry) { return !entry.second.has_value(); });
    if (!data) {
      // "sending" can outlast a prompt, so after 15 s without recorded activity, or with none
      // recorded, the user may go back to chat.
      const bool sending_long_ago = state.phase == "sending" && (!state.last_activity ||
                                                                 Clock::now() - *state.last_activity >= kReturnAfterSending);
      // A "ready" session may return at once. From the other phases it must have neither a
      // delivery in progress nor an undecided request.
      const bool allowed = state.phase == "ready" || (!state.submission_in_flight && !slot_pending &&
                                                      (state.phase == "unconfirmed" || sending_long_ago));
      if (!allowed) return make_error("Wait for the native conversation to finish before returning to chat");
      state.phase = "ready";
      state.terminal_owner = false;
      state.pending_submission.reset();
      return ok_status();
    }
    if (state.submission_in_flight) return make_error("Composer submission is in progress");
    if (slot_pending) return make_error("Choose Use terminal to release the GUI question or approval before typing");
    state.last_activity = Clock::now();
    // Set before the write, so new sends are refused and a submit step no longer applies until the
    // user returns to chat.
    state.terminal_owner = true;
  }
  // Outside the lock: the owner flag already keeps the composer out.
  if (data->empty()) return ok_status();
  return pty.write(interactive_terminal_id(session_id), *data);
}

}  // namespace orvex::claude_interactive
