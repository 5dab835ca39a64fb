/*
 * Tracks how many bytes each holding page still owes, under one mutex, and derives a pause flag
 * from the largest debt after each change. A reader blocks in FlowGate::wait until that flag
 * clears or its own gate is opened. One slow page is therefore enough to stop the reader.
 */
#include "pty_output/output_flow.h"

#include <algorithm>

namespace orvex::pty_output {

void OutputFlow::hold(std::string_view page) {
  std::lock_guard lock(mutex_);
  auto it = holds_.find(page);
  if (it == holds_.end()) holds_.emplace(std::string(page), 0);
  else it->second = 0;
  update_locked();
}

void OutputFlow::release(std::string_view page) {
  std::lock_guard lock(mutex_);
  if (auto it = holds_.find(page); it != holds_.end()) holds_.erase(it);
  update_locked();
}

void OutputFlow::acknowledge(std::string_view page, uint64_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = holds_.find(page);
  if (it == holds_.end()) return;
  // Subtracting at most what is owed keeps the unsigned count from wrapping: 100 owed and 300
  // acknowledged leaves 0.
  it->second -= std::min(it->second, bytes);
  update_locked();
}

void OutputFlow::sent(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (holds_.empty()) return;
  for (auto& [page, unacknowledged] : holds_) unacknowledged += bytes;
  update_locked();
}

bool OutputFlow::held() const {
  std::lock_guard lock(mutex_);
  return !holds_.empty();
}

bool OutputFlow::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

uint64_t OutputFlow::unacknowledged(std::string_view page) const {
  std::lock_guard lock(mutex_);
  auto it = holds_.find(page);
  return it == holds_.end() ? 0 : it->second;
}

// The caller must hold mutex_. Between the two marks the flag keeps its value: at 2 MiB a flow
// falling from 5 MiB stays paused, while one rising from 0 keeps running.
void OutputFlow::update_locked() {
  uint64_t most = 0;
  for (const auto& [page, unacknowledged] : holds_) most = std::max(most, unacknowledged);
  if (!paused_ && most > kHighWater) {
    paused_ = true;
  } else if (paused_ && most <= kLowWater) {
    paused_ = false;
    resumed_.notify_all();
  }
}

void FlowGate::wait() {
  std::unique_lock lock(flow_->mutex_);
  flow_->resumed_.wait(lock, [&] { return !flow_->paused_ || open_.load(); });
}

void FlowGate::open_for_good() {
  open_.store(true);
  // A waiter holds this mutex from testing open_ until it sleeps, so locking before the notify
  // means the wake-up cannot fall between the two.
  std::lock_guard lock(flow_->mutex_);
  flow_->resumed_.notify_all();
}

}  // namespace orvex::pty_output
