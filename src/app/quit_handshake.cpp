/*
 * Runs one quit round at a time through polling, confirming and committing. Each phase is left by
 * the pages' answers, by a closing window or by a timer, and these triggers may race, so the
 * round's number and phase decide which of them still counts. The lock guards the round alone:
 * each method changes it in a short locked block, then calls the shell unlocked, because the shell
 * may lead back into the handshake and the mutex is not recursive. A finished or dropped round is
 * reset, which lets the next request start a new one.
 */
#include "app/quit_handshake.h"

#include <algorithm>

namespace orvex::app {

namespace {

std::string number(std::uint32_t n) { return std::to_string(n); }

}  // namespace

std::optional<QuitPhase> QuitHandshake::phase() const {
  std::lock_guard guard(lock_);
  if (!round_) return std::nullopt;
  return round_->phase;
}

void QuitHandshake::request() {
  std::vector<std::string> labels = shell_.workspace_windows();
  if (labels.empty()) return exit_now();
  // Taken before the lock, so a request that finds a round running uses up a number. Gaps do no
  // harm; ids only have to differ between rounds.
  std::uint32_t n = counter_.fetch_add(1);
  std::optional<std::string> confirming;
  {
    std::lock_guard guard(lock_);
    if (!round_) {
      round_ = Round{n, QuitPhase::Polling, std::set<std::string>(labels.begin(), labels.end()), {}, 0, std::nullopt};
    } else {
      if (round_->phase == QuitPhase::Confirming) confirming = round_->confirm_label;
      // Zero marks that no round was started here; the counter starts at 1.
      n = 0;
    }
  }
  if (n != 0) {
    shell_.emit_all("quit_poll", number(n));
    arm(n, QuitPhase::Polling, kQuitPollTimeout);
  } else if (confirming) {
    // The confirming window may have closed since the label was copied under the lock, so the open
    // windows are read again.
    auto open = shell_.workspace_windows();
    if (std::find(open.begin(), open.end(), *confirming) != open.end()) shell_.raise(*confirming);
  }
}

void QuitHandshake::poll_reply(const std::string& label, std::uint32_t id, std::uint32_t in_flight) {
  bool decide = false;
  {
    std::lock_guard guard(lock_);
    if (!round_ || round_->round != id || round_->phase != QuitPhase::Polling) return;
    // A second answer from one window is not counted twice.
    if (round_->waiting.erase(label) == 0) return;
    round_->answered.insert(label);
    round_->in_flight += in_flight;
    decide = round_->waiting.empty();
  }
  if (decide) poll_decide(id);
}

void QuitHandshake::poll_decide(std::uint32_t id) {
  std::uint32_t total = 0;
  {
    std::lock_guard guard(lock_);
    if (!round_ || round_->round != id || round_->phase != QuitPhase::Polling) return;
    // A window that gave no answer counts as one running task, so silence leads to a question.
    // With answers of 0 and 2 and one silent window, the total is 3.
    round_->in_flight += static_cast<std::uint32_t>(round_->waiting.size());
    round_->waiting.clear();
    // Leaving Polling under the lock lets the last answer and the timeout both call this method
    // while only the first goes on.
    round_->phase = QuitPhase::Confirming;
    total = round_->in_flight;
  }
  if (total == 0) return commit(id);
  std::vector<std::string> open = shell_.workspace_windows();
  if (open.empty()) {
    abort(id);
    return exit_now();
  }
  shell_.focus_workspace_windows();
  std::set<std::string> answered;
  {
    std::lock_guard guard(lock_);
    if (round_ && round_->round == id) answered = round_->answered;
  }
  std::vector<std::string> candidates;
  for (const auto& label : open)
    if (answered.count(label)) candidates.push_back(label);
  // When no window that answered is still open, any open one may ask. The focused candidate is
  // preferred, then a visible one, then the first.
  if (candidates.empty()) candidates = open;
  std::optional<std::string> chosen;
  for (const auto& label : candidates)
    if (!chosen && shell_.is_focused(label)) chosen = label;
  for (const auto& label : candidates)
    if (!chosen && shell_.is_visible(label)) chosen = label;
  if (!chosen && !candidates.empty()) chosen = candidates.front();
  if (!chosen) {
    abort(id);
    return exit_now();
  }
  {
    std::lock_guard guard(lock_);
    if (round_ && round_->round == id) round_->confirm_label = *chosen;
  }
  std::string payload = "{\"id\":" + number(id) + ",\"inFlight\":" + number(total) + "}";
  if (shell_.emit_to(*chosen, "quit_confirm", payload)) arm(id, QuitPhase::Confirming, kQuitConfirmTimeout);
  else abort(id);
}

void QuitHandshake::decision(const std::string& label, std::uint32_t id, bool confirmed) {
  {
    std::lock_guard guard(lock_);
    // Only the window that was asked may decide; until its label is stored, no answer matches.
    if (!round_ || round_->round != id || round_->phase != QuitPhase::Confirming || round_->confirm_label != label)
      return;
  }
  if (confirmed) commit(id);
  else abort(id);
}

void QuitHandshake::commit(std::uint32_t id) {
  std::vector<std::string> labels = shell_.workspace_windows();
  {
    std::lock_guard guard(lock_);
    if (!round_ || round_->round != id) return;
    round_->phase = QuitPhase::Committing;
    // Refilled with the windows open now, which may differ from those polled. This happens before
    // the event goes out, so a quick answer finds its label.
    round_->waiting = std::set<std::string>(labels.begin(), labels.end());
  }
  if (labels.empty()) return exit_now();
  shell_.emit_all("quit_commit", number(id));
  arm(id, QuitPhase::Committing, kQuitCommitTimeout);
}

void QuitHandshake::ready(const std::string& label, std::uint32_t id, bool persisted) {
  if (!persisted) {
    abort(id);
    shell_.emit_all("quit_aborted", "null");
    return;
  }
  bool done = false;
  {
    std::lock_guard guard(lock_);
    if (!round_ || round_->round != id || round_->phase != QuitPhase::Committing) return;
    if (round_->waiting.erase(label) == 0) return;
    done = round_->waiting.empty();
  }
  if (done) exit_now();
}

void QuitHandshake::window_closed(const std::string& label) {
  std::uint32_t id = 0;
  QuitPhase phase = QuitPhase::Polling;
  bool act = false;
  {
    std::lock_guard guard(lock_);
    if (!round_) return;
    id = round_->round;
    phase = round_->phase;
    if (phase == QuitPhase::Confirming) {
      act = round_->confirm_label == label;
    } else {
      // Acts only if this window was the last one awaited. One that had already answered is no
      // longer in the set, so its closing does not advance the round.
      act = round_->waiting.erase(label) > 0 && round_->waiting.empty();
    }
  }
  if (!act) return;
  switch (phase) {
    case QuitPhase::Polling: return poll_decide(id);
    case QuitPhase::Confirming: return abort(id);
    case QuitPhase::Committing: return exit_now();
  }
}

void QuitHandshake::abort(std::uint32_t id) {
  std::lock_guard guard(lock_);
  if (round_ && round_->round == id) round_.reset();
}

void QuitHandshake::exit_now() {
  {
    std::lock_guard guard(lock_);
    // With the round gone, timers still pending find nothing to act on.
    round_.reset();
  }
  // Exactly once, whichever trigger comes first.
  if (committed_.exchange(true)) return;
  shell_.show_workspace_windows();
  shell_.stop_children();
  shell_.exit(0);
}

void QuitHandshake::arm(std::uint32_t id, QuitPhase phase, std::chrono::seconds delay) {
  // A timer that cannot be armed expires at once rather than never.
  if (!shell_.arm_timer(delay, [this, id, phase] { expire(id, phase); })) expire(id, phase);
}

// Timers are not cancelled when a phase ends. A polling timer of round 3 that fires while round 3
// is confirming fails the phase check and does nothing.
void QuitHandshake::expire(std::uint32_t id, QuitPhase phase) {
  {
    std::lock_guard guard(lock_);
    if (!round_ || round_->round != id || round_->phase != phase) return;
  }
  switch (phase) {
    case QuitPhase::Polling: return poll_decide(id);
    case QuitPhase::Confirming: return abort(id);
    case QuitPhase::Committing: return exit_now();
  }
}

}  // namespace orvex::app
