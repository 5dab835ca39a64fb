// The quit handshake with the workspace windows: each is asked what is still
// running ("quit_poll"), one is asked to let the user confirm
// ("quit_confirm"), every one is told to save ("quit_commit"), and only then
// does the program exit. Late, duplicate or foreign answers find nothing to
// do: every step re-checks the round's number and phase under the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvex::app {

enum class QuitPhase { Polling, Confirming, Committing };

inline constexpr std::chrono::seconds kQuitPollTimeout{2};
inline constexpr std::chrono::seconds kQuitConfirmTimeout{300};
inline constexpr std::chrono::seconds kQuitCommitTimeout{10};

// What the handshake asks of the program's windows and loop.
class QuitShell {
 public:
  virtual ~QuitShell() = default;
  // Labels of the open workspace windows, sorted.
  virtual std::vector<std::string> workspace_windows() = 0;
  virtual void emit_all(const std::string& event, const std::string& json_payload) = 0;
  // False when the event could not be sent.
  virtual bool emit_to(const std::string& label, const std::string& event, const std::string& json_payload) = 0;
  // Every workspace window restored and shown, the first focused.
  virtual void focus_workspace_windows() = 0;
  // Unminimise, show and focus one window.
  virtual void raise(const std::string& label) = 0;
  virtual bool is_focused(const std::string& label) = 0;
  virtual bool is_visible(const std::string& label) = 0;
  virtual void show_workspace_windows() = 0;
  // Agents, then terminals.
  virtual void stop_children() = 0;
  virtual void exit(int code) = 0;
  // Runs `expiry` after `delay`; false when no timer could be armed.
  virtual bool arm_timer(std::chrono::milliseconds delay, std::function<void()> expiry) = 0;
};

class QuitHandshake {
 public:
  explicit QuitHandshake(QuitShell& shell) : shell_(shell) {}

  // An exit request: starts a round, or raises the confirming window.
  void request();
  void poll_reply(const std::string& label, std::uint32_t id, std::uint32_t in_flight);
  void decision(const std::string& label, std::uint32_t id, bool confirmed);
  void ready(const std::string& label, std::uint32_t id, bool persisted);
  void window_closed(const std::string& label);

  // Set once the handshake lets the program exit.
  bool committed() const { return committed_.load(); }
  std::optional<QuitPhase> phase() const;

 private:
  struct Round {
    std::uint32_t round = 0;
    QuitPhase phase = QuitPhase::Polling;
    std::set<std::string> waiting;
    std::set<std::string> answered;
    std::uint32_t in_flight = 0;
    std::optional<std::string> confirm_label;
  };

  void poll_decide(std::uint32_t id);
  void commit(std::uint32_t id);
  void abort(std::uint32_t id);
  void exit_now();
  void arm(std::uint32_t id, QuitPhase phase, std::chrono::seconds delay);
  void expire(std::uint32_t id, QuitPhase phase);

  QuitShell& shell_;
  mutable std::mutex lock_;
  std::optional<Round> round_;
  std::atomic<std::uint32_t> counter_{1};
  std::atomic<bool> committed_{false};
};

}  // namespace orvex::app
