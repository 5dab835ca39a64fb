// The process gates of git: counting gates shared by the whole process that
// bound how many git processes run at once. `git_gate()` (4 places) is taken
// by every gated git read except fetches; `git_fetch_gate()` (2 places) by
// fetches. A run holds one place of one gate, never both. Waiting has no time
// limit and no order; the gates never fail.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvex::git {

inline constexpr std::size_t kGitGatePlaces = 4;
inline constexpr std::size_t kGitFetchGatePlaces = 2;

class GitProcessGate;

// One place of a gate; given back when destroyed (or moved from).
class GitGatePlace {
 public:
  GitGatePlace() = default;
  GitGatePlace(GitGatePlace&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
  GitGatePlace& operator=(GitGatePlace&& other) noexcept;
  GitGatePlace(const GitGatePlace&) = delete;
  GitGatePlace& operator=(const GitGatePlace&) = delete;
  ~GitGatePlace() { release(); }
  void release();

 private:
  friend class GitProcessGate;
  explicit GitGatePlace(GitProcessGate* gate) : gate_(gate) {}
  GitProcessGate* gate_ = nullptr;
};

class GitProcessGate {
 public:
  explicit GitProcessGate(std::size_t capacity) : capacity_(capacity) {}
  GitProcessGate(const GitProcessGate&) = delete;
  GitProcessGate& operator=(const GitProcessGate&) = delete;

  // Waits until a place is free and takes it.
  GitGatePlace acquire();
  std::size_t in_use() const;
  std::size_t capacity() const { return capacity_; }

 private:
  friend class GitGatePlace;
  void give_back();

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t in_use_ = 0;
  const std::size_t capacity_;
};

GitProcessGate& git_gate();
GitProcessGate& git_fetch_gate();

inline GitGatePlace git_gate_acquire(GitProcessGate& gate) { return gate.acquire(); }

}  // namespace orvex::git
