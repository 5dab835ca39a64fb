// Composer delivery into a real terminal: the delivery keys, the send and
// submit steps, the user's typing and the return to chat.
#include "claude_interactive/composer_delivery.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fstream>

#include "background_work/runtime.h"
#include "claude_interactive/interactive_delivery.h"
#include "pty/pty_test_support.h"
#include "support/temp_dir.h"

namespace orvex::claude_interactive {
namespace {

using namespace std::chrono_literals;
using records::SubmitMode;

// Wraps text in the bracketed paste markers, by which a terminal program tells pasted text from
// typed keys.
std::string paste(std::string_view text) { return "\x1b[200~" + std::string(text) + "\x1b[201~"; }

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Counts pasted pieces by their start marker; letters typed outside a paste are not counted.
std::size_t piece_count(const std::string& keys) {
  std::size_t n = 0;
  for (auto at = keys.find("\x1b[200~"); at != std::string::npos; at = keys.find("\x1b[200~", at + 1)) ++n;
  return n;
}

TEST(DeliveryKeysTest, TypesTheFirstLetterOrDigitAndPastesTheRest) {
  // For one text, keys is the full delivery with its first letter or digit typed bare. The any
  // form leaves that character out and keeps just the pastes, unless there is no paste at all, as
  // with "y".
  struct Case {
    std::string text, keys, any;
  };
  // A slash command stays whole inside one paste, but with a line break after it the "c" is typed
  // between two pastes. Text before the first letter or digit gets a paste of its own, and text
  // without one, such as "!!!", is only pasted. Five lines leave four breaks, shared out two to a
  // piece.
  const Case cases[] = {
      {"hello", "h" + paste("ello"), paste("ello")},
      {"y", "y", "y"},
      {"/compact", paste("/compact"), paste("/compact")},
      {"/compact\n", paste("/") + "c" + paste("ompact\n"), paste("/") + paste("ompact\n")},
      {"  42 apples", paste("  ") + "4" + paste("2 apples"), paste("  ") + paste("2 apples")},
      {"!!!", paste("!!!"), paste("!!!")},
      {"\xc2\xbfQu\xc3\xa9?", paste("\xc2\xbf") + "Q" + paste("u\xc3\xa9?"), paste("\xc2\xbf") + paste("u\xc3\xa9?")},
      {"a\nb\nc\nd\ne", "a" + paste("\nb\nc") + paste("\nd\ne"), paste("\nb\nc") + paste("\nd\ne")},
      {"", paste(""), paste("")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_delivery_keys(c.text, true), c.keys) << c.text;
    EXPECT_EQ(terminal_delivery_keys_any(c.text), c.any) << c.text;
  }
}

TEST(DeliveryKeysTest, PiecesAreBoundedByWidthLinesAndCount) {
  // One letter is typed and 1000 remain. A piece holds at most a width of 700, which leaves 300
  // for the second.
  EXPECT_EQ(terminal_delivery_keys("a" + repeat("x", 1000), true),
            "a" + paste(repeat("x", 700)) + paste(repeat("x", 300)));
  // A tab counts as four columns, so 175 tabs fill the width of 700 and the 176th starts a new
  // piece.
  const auto tabs = terminal_delivery_keys("a" + repeat("\t", 176), true);
  EXPECT_EQ(tabs, "a" + paste(repeat("\t", 175)) + paste("\t"));
  // 240 line breaks at two to a piece give 120 pieces, the highest number that is still sent
  // split.
  EXPECT_EQ(piece_count(terminal_delivery_keys("a" + repeat("\nz", 240), true)), 120u);
  // One more break would need 121 pieces, so the rest goes out as a single paste instead.
  EXPECT_EQ(terminal_delivery_keys("a" + repeat("\nz", 241), true), "a" + paste(repeat("\nz", 241)));
  // Four-byte characters count two; CR LF is one break of width two.
  EXPECT_EQ(split_paste_chunks(repeat("\xf0\x9f\x98\x80", 351)).size(), 2u);
  // Three breaks at two to a chunk give two chunks. Were CR and LF counted apart, six breaks would
  // give three.
  EXPECT_EQ(split_paste_chunks("\r\nx\r\ny\r\nz").size(), 2u);
  EXPECT_TRUE(split_paste_chunks("").empty());
}

TEST(ComposerTextTest, RefusesSlashCommandsAndControlCharacters) {
  // A leading slash is refused even after spaces, but passes when a line break follows the
  // command. Tab and line feed are the control characters shown to pass; CR, BEL and the two-byte
  // U+0085 are refused. Blank text passes while empty text does not, and the size limit of 524,288
  // bytes is inclusive.
  const std::pair<std::string, bool> cases[] = {
      {"hello", true},           {"  /compact\n", true}, {"a/b", true},      {"tabs\tand\nlines", true},
      {"   ", true},             {"", false},            {"/clear", false},  {" /model x", false},
      {"/", false},              {"line\r\n", false},    {"bell\x07", false}, {"c1 \xc2\x85", false},
      {std::string(524'288, 'a'), true}, {std::string(524'289, 'a'), false},
  };
  for (const auto& [text, passes] : cases) {
    auto checked = check_send_text(text);
    // The longest cases are half a mebibyte, so a failure prints just the first twenty bytes.
    EXPECT_EQ(checked.ok(), passes) << text.substr(0, 20);
    if (!checked.ok())
      EXPECT_EQ(checked.error(), "Use the native terminal for slash commands or terminal control characters");
  }
}

TEST(PasteCheckTest, DecidesByOutputGrowthSilenceAndTheBaseWait) {
  // The verdict has three outcomes: empty means keep watching, a mode means the paste may be
  // submitted, and an error means it was never drawn.
  auto verdict = [](std::size_t bytes, int elapsed_ms, bool grown, int idle_ms) {
    return paste_check_verdict(bytes, std::chrono::milliseconds(elapsed_ms), grown, std::chrono::milliseconds(idle_ms));
  };
  // 640 bytes: a base wait of 510 ms.
  EXPECT_FALSE(verdict(640, 4509, true, 0));
  // Output that never falls silent is accepted as noisy 4000 ms after the base wait: 510 + 4000 =
  // 4510.
  EXPECT_EQ(verdict(640, 4510, true, 0)->value(), SubmitMode::noisy);
  EXPECT_FALSE(verdict(640, 8509, false, 9000));
  // With no growth at all, silence does not count as quiet. The check gives up 8000 ms after the
  // base wait, at 510 + 8000 = 8510.
  auto never = verdict(640, 8510, false, 9000);
  ASSERT_TRUE(never && !never->ok());
  EXPECT_EQ(never->error(),
            "Input was pasted but the native terminal never drew it. Review the native terminal; no Enter was sent "
            "and this input must not be resent automatically.");
  // Quiet takes 1500 ms without output, even though the base wait of 510 ms is long over here.
  EXPECT_FALSE(verdict(640, 1000, true, 1499));
  EXPECT_EQ(verdict(640, 1600, true, 1500)->value(), SubmitMode::quiet);
  // 128,000 bytes: quiet only once the 2.5 s base wait has passed.
  EXPECT_FALSE(verdict(128'000, 2499, true, 2499));
  EXPECT_EQ(verdict(128'000, 2500, true, 2500)->value(), SubmitMode::quiet);
}

// Runs a command task on the shared runtime and waits for its result.
template <class T>
T run(asio::awaitable<T> task) {
  // The optional gives the spawned coroutine a result type that can exist empty, whatever T is.
  // The task comes in as a parameter, not a capture, so the coroutine frame owns it and does not
  // depend on this lambda staying alive.
  auto held = [](asio::awaitable<T> t) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(t); };
  // The call blocks until the coroutine is done, so it belongs on the test's thread and not on the
  // runtime that has to carry the work.
  return *asio::co_spawn(background_work::Runtime::shared().io_context(), held(std::move(task)), asio::use_future)
              .get();
}

// Pairs a session registered as "s1" with a real shell in a terminal. What the delivery typed is
// read back from a file, and what it decided from the session state, which is shared with the
// runtime and therefore touched only under state_lock.
class ComposerDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pty = pty::PtyHost::create(pty::testing::shared_emitter());
    session = std::make_shared<InteractiveSession>("3c2b1a09-8f7e-4d6c-9b5a-493827160504", dir.path(),
                                                   new_interactive_session_state());
    ASSERT_TRUE(host.insert_if_unowned("s1", session).ok());
    // A terminal that records every byte typed and echoes it once.
    const auto script = "stty raw -echo; printf READY; exec tee " + typed.string();
    // Raw mode without echo keeps the terminal from turning CR into LF or echoing keys itself. The
    // output seen after a paste is thus the one copy that tee prints.
    ASSERT_TRUE(pty->spawn(terminal, dir.path().string(), 120, 40, pty::PtyProgram{"/bin/sh", {"-c", script}, {}, {}}).ok());
    // READY is printed after stty has run, so no key can arrive before raw mode is on.
    ASSERT_TRUE(pty::testing::shared_emitter().wait_output(terminal, "READY"));
    // No hook reports arrive in this fixture, so the phase that sending requires is set by hand.
    set_phase("ready");
  }
  void TearDown() override { pty->kill_all(); }

  void set_phase(const std::string& phase) {
    std::lock_guard lock(session->state_lock);
    session->state.phase = phase;
  }
  // Returns a copy taken under the lock, so a check never reads a state that is half changed.
  InteractiveSessionState state() {
    std::lock_guard lock(session->state_lock);
    return session->state;
  }
  std::string typed_bytes() {
    std::ifstream in(typed, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The bytes reach the file some time after they were written to the terminal, hence the polling.
  // The whole content is compared, so a stray extra key fails as well.
  bool wait_typed(const std::string& wanted) {
    return pty::testing::shared_emitter().wait_until([&] { return typed_bytes() == wanted; }, 5s);
  }
  Result<SubmitMode> send(const std::string& id, const std::string& text) {
    return run(send_to_claude_interactive(host, *pty, "s1", id, text));
  }
  Result<std::optional<SubmitMode>> submit(const std::string& id, const std::string& action) {
    return run(submit_claude_interactive(host, *pty, "s1", id, action));
  }

  test::TempDir dir;
  std::filesystem::path typed = dir.path() / "typed.bin";
  // The delivery is given just "s1" and finds the terminal under this name, so both must carry the
  // same session id.
  const std::string terminal = "claude-interactive:s1";
  std::shared_ptr<pty::PtyHost> pty;
  InteractiveHost host;
  std::shared_ptr<InteractiveSession> session;
};

TEST_F(ComposerDeliveryTest, APasteThatIsDrawnThenQuietWaitsForItsSubmitSteps) {
  auto mode = send("m1", "hello");
  ASSERT_TRUE(mode.ok()) << mode.error();
  // The terminal echoes the paste once and then falls silent, which is the quiet case of the paste
  // check.
  EXPECT_EQ(*mode, SubmitMode::quiet);
  EXPECT_TRUE(wait_typed("h" + paste("ello")));
  // Sending alone does not submit: the phase stays "sending" and the prompt stays pending until
  // submit steps follow.
  EXPECT_EQ(state().phase, "sending");
  ASSERT_TRUE(state().pending_submission);
  // A repaste leaves out the typed "h", so these keys are shorter than those of the first
  // delivery.
  EXPECT_EQ(state().pending_submission->repaste_keys, paste("ello"));

  EXPECT_EQ(submit("other", "enter").error(), "This prompt is no longer waiting to be submitted");
  EXPECT_EQ(submit("m1", "push").error(), "That submit step is not allowed for this prompt");
  // Three Enters are allowed for one prompt. The fourth is refused, and so are a repaste or an
  // abort after them.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(submit("m1", "enter").ok());
  EXPECT_EQ(submit("m1", "enter").error(), "That submit step is not allowed for this prompt");
  EXPECT_EQ(submit("m1", "repaste").error(), "That submit step is not allowed for this prompt");
  EXPECT_EQ(submit("m1", "abort").error(), "That submit step is not allowed for this prompt");
  EXPECT_TRUE(wait_typed("h" + paste("ello") + "\r\r\r"));

  // The same id never goes out twice, and only from the prompt.
  EXPECT_EQ(send("m2", "again").error(), "The native CLI is not at an available chat prompt. Review its terminal.");
  // The phase is checked before the ledger, so it must be "ready" again for the repeated id to be
  // what is refused.
  set_phase("ready");
  EXPECT_EQ(send("m1", "hello").error(),
            "Submission already attempted or session delivery ledger full; review the terminal");
}

TEST_F(ComposerDeliveryTest, RepasteOnceThenAbortGivesThePromptBack) {
  ASSERT_TRUE(send("m1", "hi there").ok());
  auto again = submit("m1", "repaste");
  ASSERT_TRUE(again.ok()) << again.error();
  // The outer star opens the Result, the inner one the optional mode. A repaste is watched like a
  // first paste and so reports a mode of its own.
  EXPECT_EQ(**again, SubmitMode::quiet);
  EXPECT_EQ(submit("m1", "repaste").error(), "That submit step is not allowed for this prompt");
  EXPECT_TRUE(submit("m1", "abort").ok());
  EXPECT_EQ(state().phase, "ready");
  // The "h" appears once and the pasted rest twice, and no CR was sent.
  EXPECT_TRUE(wait_typed("h" + paste("i there") + paste("i there")));
  // Aborting frees the prompt but not the id: a message that was typed once counts as attempted
  // for good.
  EXPECT_EQ(send("m1", "hi there").error(),
            "Submission already attempted or session delivery ledger full; review the terminal");
}

TEST_F(ComposerDeliveryTest, AFullLedgerRefusesEveryNewId) {
  {
    std::lock_guard lock(session->state_lock);
    // Ten thousand ids fill the ledger. Old ones are not dropped to make room, since that would
    // let a message go out twice.
    for (int i = 0; i < 10'000; ++i) session->state.attempted_submissions.insert("id" + std::to_string(i));
  }
  EXPECT_EQ(send("fresh", "hello").error(),
            "Submission already attempted or session delivery ledger full; review the terminal");
  // The refusal comes before anything is touched: the phase is unchanged and no byte was typed.
  EXPECT_EQ(state().phase, "ready");
  EXPECT_EQ(typed_bytes(), "");
}

TEST_F(ComposerDeliveryTest, AGoneTerminalLeavesTheMessageUnconfirmedAndAFailedRepasteEndsIt) {
  ASSERT_TRUE(send("m1", "hello").ok());
  pty->kill_all();
  // The failed repaste also drops the pending prompt, which is why the Enter after it finds
  // nothing to submit.
  EXPECT_EQ(submit("m1", "repaste").error(), "Native terminal exited before submission");
  EXPECT_EQ(state().phase, "unconfirmed");
  EXPECT_EQ(submit("m1", "enter").error(), "This prompt is no longer waiting to be submitted");
  set_phase("ready");
  EXPECT_EQ(send("m2", "hello").error(), "Native terminal exited before submission");
  EXPECT_EQ(state().phase, "unconfirmed");
  // The id is recorded although the terminal was gone, so a failed attempt cannot be repeated
  // under the same id.
  EXPECT_TRUE(state().attempted_submissions.contains("m2"));
}

TEST_F(ComposerDeliveryTest, TypingTakesTheTerminalAndReturningNeedsAnIdlePrompt) {
  // Text is typed into the terminal, while an absent value means the user returns to chat.
  auto input = [&](std::optional<std::string> data) { return claude_interactive_terminal_input(host, *pty, "s1", data); };
  {
    std::lock_guard lock(session->state_lock);
    // An entry without a value is a question that still waits for its answer, and typing is
    // refused while one is open.
    session->state.approval_decisions[4] = std::nullopt;
  }
  EXPECT_EQ(input("x").error(), "Choose Use terminal to release the GUI question or approval before typing");
  {
    std::lock_guard lock(session->state_lock);
    session->state.approval_decisions.clear();
    session->state.submission_in_flight = true;
  }
  EXPECT_EQ(input("x").error(), "Composer submission is in progress");
  {
    std::lock_guard lock(session->state_lock);
    session->state.submission_in_flight = false;
  }
  // Empty input types nothing but already hands the terminal to the user.
  EXPECT_TRUE(input("").ok());
  EXPECT_TRUE(state().terminal_owner);
  // The phase is still "ready" here; the user's hold on the terminal alone blocks the composer.
  EXPECT_EQ(send("m1", "hello").error(), "The native CLI is not at an available chat prompt. Review its terminal.");
  EXPECT_TRUE(input("ls\x1b[A").ok());
  EXPECT_TRUE(wait_typed("ls\x1b[A"));

  for (const char* phase : {"busy", "permission", "starting", "ended", "sending"}) {
    set_phase(phase);
    EXPECT_EQ(input(std::nullopt).error(), "Wait for the native conversation to finish before returning to chat")
        << phase;
  }
  {
    std::lock_guard lock(session->state_lock);
    // The phase is still "sending" from the loop's last turn. Only the time of the last activity
    // changes, and after sixteen idle seconds the return is accepted and resets the phase.
    session->state.last_activity = std::chrono::steady_clock::now() - 16s;
  }
  EXPECT_TRUE(input(std::nullopt).ok());
  EXPECT_EQ(state().phase, "ready");
  EXPECT_FALSE(state().terminal_owner);
  EXPECT_EQ(claude_interactive_terminal_input(host, *pty, "nope", std::nullopt).error(),
            "Claude Interactive is not running");
}

}  // namespace
}  // namespace orvex::claude_interactive
