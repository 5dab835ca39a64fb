// The quit handshake's rounds against a recording shell and a hand-driven
// clock: polling, choosing the confirming window, committing, time-outs and
// answers that must change nothing.
#include "app/quit_handshake.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvex::app {
namespace {

using namespace std::chrono_literals;

// Stands in for the real shell: calls that matter to a test are recorded in plain fields, and time
// moves only through advance(), so a five-minute deadline costs no waiting.
class FakeShell : public QuitShell {
 public:
  std::vector<std::string> windows;
  std::set<std::string> focused, visible;
  std::vector<std::string> sent;  // "label|event|payload", "*" for every window
  std::vector<std::string> raised;
  // Makes emit_to return false and record nothing, as for a window that cannot be reached.
  bool confirm_fails = false;
  bool timers_fail = false;
  int exits = 0, stops = 0;
  std::chrono::milliseconds now{0};
  // Keyed by the absolute due time, so begin() is the next one due; a multimap because two timers
  // may fall due at the same moment.
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers;

  std::vector<std::string> workspace_windows() override { return windows; }
  void emit_all(const std::string& e, const std::string& p) override { sent.push_back("*|" + e + "|" + p); }
  bool emit_to(const std::string& l, const std::string& e, const std::string& p) override {
    if (confirm_fails) return false;
    sent.push_back(l + "|" + e + "|" + p);
    return true;
  }
  void focus_workspace_windows() override {}
  void raise(const std::string& l) override { raised.push_back(l); }
  bool is_focused(const std::string& l) override { return focused.count(l) > 0; }
  bool is_visible(const std::string& l) override { return visible.count(l) > 0; }
  void show_workspace_windows() override {}
  void stop_children() override { ++stops; }
  void exit(int) override { ++exits; }
  // There is no way to cancel a timer here, so one armed for an earlier phase still fires later.
  // The handshake has to recognise that such a call is stale.
  bool arm_timer(std::chrono::milliseconds d, std::function<void()> f) override {
    if (timers_fail) return false;
    timers.emplace(now + d, std::move(f));
    return true;
  }
  void advance(std::chrono::milliseconds by) {
    // The clock jumps the whole way before any callback runs. A timer armed by a callback
    // therefore counts from the new time: after advance(2s), a five-minute one is due at 302 s.
    now += by;
    while (!timers.empty() && timers.begin()->first <= now) {
      // The callback is moved out and its entry erased before the call, because the callback may
      // arm another timer and so change the map.
      auto f = std::move(timers.begin()->second);
      timers.erase(timers.begin());
      f();
    }
  }
};

struct QuitHandshakeTest : testing::Test {
  FakeShell shell;
  QuitHandshake quit{shell};
  // Two windows, so that one answer alone never completes a poll or a commit.
  void SetUp() override { shell.windows = {"main", "window-2"}; }
};

TEST_F(QuitHandshakeTest, NoWorkspaceWindowExitsAtOnceWithoutEvents) {
  shell.windows.clear();
  quit.request();
  EXPECT_EQ(shell.exits, 1);
  EXPECT_TRUE(shell.sent.empty());
  EXPECT_TRUE(quit.committed());
}

TEST_F(QuitHandshakeTest, AllAnswerZeroCommitsAtOnceAndReadyExits) {
  quit.request();
  EXPECT_EQ(shell.sent, (std::vector<std::string>{"*|quit_poll|1"}));
  quit.poll_reply("main", 1, 0);
  quit.poll_reply("window-2", 1, 0);
  EXPECT_EQ(shell.sent.back(), "*|quit_commit|1");
  EXPECT_EQ(quit.phase(), QuitPhase::Committing);
  quit.ready("main", 1, true);
  quit.ready("main", 1, true);  // a duplicate is not the other window
  EXPECT_EQ(shell.exits, 0);
  quit.ready("window-2", 1, true);
  EXPECT_EQ(shell.exits, 1);
  EXPECT_EQ(shell.stops, 1);
}

TEST_F(QuitHandshakeTest, SilentWindowCountsAsOneAfterTwoSecondsAndAnAnsweringWindowConfirms) {
  shell.focused = {"window-2"};  // focused, but silent
  shell.visible = {"main"};
  quit.request();
  quit.poll_reply("main", 1, 3);
  // 1999 ms and then 1 ms more test both sides of the two-second limit: still polling just before
  // it, decided exactly on it.
  shell.advance(1999ms);
  EXPECT_EQ(quit.phase(), QuitPhase::Polling);
  shell.advance(1ms);
  // The three chats reported by main plus one for the silent window-2 make 4. The dialog goes to
  // main although window-2 has the focus, since a silent window is not chosen.
  EXPECT_EQ(shell.sent.back(), "main|quit_confirm|{\"id\":1,\"inFlight\":4}");
  // Answers from the wrong window or round change nothing.
  quit.decision("window-2", 1, true);
  quit.decision("main", 7, true);
  EXPECT_EQ(quit.phase(), QuitPhase::Confirming);
  // A second request raises the confirming window; its number is never used.
  quit.request();
  EXPECT_EQ(shell.raised, (std::vector<std::string>{"main"}));
  quit.decision("main", 1, true);
  EXPECT_EQ(shell.sent.back(), "*|quit_commit|1");
  // Nobody answers the commit: exit after ten seconds.
  shell.advance(9999ms);
  EXPECT_EQ(shell.exits, 0);
  shell.advance(1ms);
  EXPECT_EQ(shell.exits, 1);
}

TEST_F(QuitHandshakeTest, ChoiceFocusedThenVisibleThenFirstAmongAnswering) {
  struct Case {
    std::set<std::string> focused, visible;
    std::string chosen;
  };
  const Case cases[] = {
      {{"window-2"}, {"main"}, "window-2"},
      {{}, {"window-2"}, "window-2"},
      {{}, {}, "main"},
  };
  for (const Case& c : cases) {
    FakeShell s;
    s.windows = {"main", "window-2"};
    s.focused = c.focused;
    s.visible = c.visible;
    // A fresh shell and handshake for each case, so the round number is 1 every time.
    QuitHandshake q{s};
    q.request();
    // One running chat is enough to need a confirmation; with 0 from both windows the round would
    // go straight to the commit.
    q.poll_reply("main", 1, 1);
    q.poll_reply("window-2", 1, 0);
    ASSERT_FALSE(s.sent.empty());
    // The text before the first bar is the label the event went to: "window-2|quit_confirm|..."
    // gives "window-2".
    EXPECT_EQ(s.sent.back().substr(0, s.sent.back().find('|')), c.chosen);
  }
}

TEST_F(QuitHandshakeTest, UnansweredDialogEndsSilentlyAfterFiveMinutes) {
  quit.request();
  quit.poll_reply("main", 1, 1);
  quit.poll_reply("window-2", 1, 0);
  // Taken after the confirm event went out, so an equal count later shows that the expiry itself
  // sent nothing.
  std::size_t sent = shell.sent.size();
  shell.advance(300s);
  EXPECT_EQ(quit.phase(), std::nullopt);
  EXPECT_EQ(shell.sent.size(), sent);
  quit.decision("main", 1, true);  // too late
  EXPECT_EQ(quit.phase(), std::nullopt);
  EXPECT_EQ(shell.exits, 0);
  // The next round takes the next number.
  quit.request();
  EXPECT_EQ(shell.sent.back(), "*|quit_poll|2");
}

TEST_F(QuitHandshakeTest, NotPersistedAbortsForEveryWindow) {
  quit.request();
  quit.poll_reply("main", 1, 0);
  quit.poll_reply("window-2", 1, 0);
  quit.ready("main", 1, false);
  EXPECT_EQ(shell.sent.back(), "*|quit_aborted|null");
  quit.ready("window-2", 1, true);
  // Runs the ten-second commit timer, which is still stored although the round was aborted; it
  // must not cause an exit.
  shell.advance(10s);
  EXPECT_EQ(shell.exits, 0);
  EXPECT_FALSE(quit.committed());
}

TEST_F(QuitHandshakeTest, ClosedWindowsEndTheirPhase) {
  quit.request();
  quit.poll_reply("main", 1, 2);
  quit.window_closed("window-2");  // last one waited for: decided now
  // The closed window adds nothing to the count, unlike a silent one, which would have made it 3.
  EXPECT_EQ(shell.sent.back(), "main|quit_confirm|{\"id\":1,\"inFlight\":2}");
  // The fake does not update its own list, so the test removes main before reporting it closed.
  // The next round then polls window-2 alone.
  shell.windows = {"window-2"};
  quit.window_closed("main");  // the chosen window: silent end
  EXPECT_EQ(quit.phase(), std::nullopt);

  quit.request();
  quit.poll_reply("window-2", 2, 0);
  EXPECT_EQ(quit.phase(), QuitPhase::Committing);
  // The only window the commit waited for is gone, so nothing is left to save and the exit follows
  // without a ready answer.
  quit.window_closed("window-2");
  EXPECT_EQ(shell.exits, 1);
}

TEST_F(QuitHandshakeTest, TimerThatCannotBeArmedExpiresAtOnce) {
  // With arm_timer returning false the whole round runs inside request(): two silent windows count
  // 1 + 1 = 2, main is asked, and the dialog expires in turn.
  shell.timers_fail = true;
  quit.request();  // the poll is decided at once: both silent
  EXPECT_EQ(quit.phase(), std::nullopt);  // the dialog's timer expired too
  EXPECT_EQ(shell.sent.back(), "main|quit_confirm|{\"id\":1,\"inFlight\":2}");
}

TEST_F(QuitHandshakeTest, FailedConfirmAbandonsTheRound) {
  // No dialog can appear, so no decision would come. The round has to end at once rather than
  // wait, and it must not be taken as a yes.
  shell.confirm_fails = true;
  quit.request();
  quit.poll_reply("main", 1, 1);
  quit.poll_reply("window-2", 1, 0);
  EXPECT_EQ(quit.phase(), std::nullopt);
  EXPECT_EQ(shell.exits, 0);
}

}  // namespace
}  // namespace orvex::app
