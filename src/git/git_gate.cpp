#include "git/git_gate.h"

namespace orvex::git {

GitGatePlace& GitGatePlace::operator=(GitGatePlace&& other) noexcept {
  if (this != &other) {
    release();
    gate_ = other.gate_;
    other.gate_ = nullptr;
  }
  return *this;
}

void GitGatePlace::release() {
  if (!gate_) return;
  gate_->give_back();
  gate_ = nullptr;
}

GitGatePlace GitProcessGate::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return in_use_ < capacity_; });
  ++in_use_;
  return GitGatePlace(this);
}

std::size_t GitProcessGate::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

void GitProcessGate::give_back() {
  {
    std::lock_guard lock(mutex_);
    --in_use_;
  }
  freed_.notify_one();
}

// Both gates outlive static destruction: detached threads (the git-info
// refresh among them) may still wait on them while the process exits.
GitProcessGate& git_gate() {
  static auto* gate = new GitProcessGate(kGitGatePlaces);
  return *gate;
}

GitProcessGate& git_fetch_gate() {
  static auto* gate = new GitProcessGate(kGitFetchGatePlaces);
  return *gate;
}

}  // namespace orvex::git
