/*
 * Hands out permits in order of arrival. enqueue answers a waiter at once when a permit is free or
 * the gate is closed, and otherwise queues it. Destroying a Permit leads through release to
 * release_one, which passes the permit to the oldest waiter or adds it back to the count. Waiters
 * are called with the mutex released, because one may drop its permit at once and so lock it
 * again.
 */
#include "background_work/git_read_gate.h"

namespace orvex::background_work {

void Permit::release() {
  if (gate_) {
    // Emptying gate_ first makes a second release do nothing, and the local pointer keeps the
    // semaphore alive through the call.
    std::shared_ptr<FairSemaphore> gate = std::move(gate_);
    gate_.reset();
    gate->release_one();
  }
}

void FairSemaphore::enqueue(Waiter waiter) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    waiter(std::nullopt);
    return;
  }
  if (permits_ > 0 && waiters_.empty()) {
    --permits_;
    lock.unlock();
    waiter(Permit(shared_from_this()));
    return;
  }
  waiters_.push_back(std::move(waiter));
}

void FairSemaphore::release_one() {
  std::unique_lock lock(mutex_);
  if (!waiters_.empty() && !closed_) {
    // The permit passes straight to the oldest waiter: nobody overtakes it.
    Waiter next = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    next(Permit(shared_from_this()));
    return;
  }
  ++permits_;
}

void FairSemaphore::close() {
  std::deque<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiters.swap(waiters_);
  }
  for (Waiter& w : waiters) w(std::nullopt);
}

std::size_t FairSemaphore::available() const {
  std::lock_guard lock(mutex_);
  return permits_;
}

std::size_t FairSemaphore::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

std::shared_ptr<FairSemaphore> git_read_gate() {
  // Function-local static: one gate for all callers, safe when several ask at
  // the same moment.
  static const std::shared_ptr<FairSemaphore>* gate =
      new std::shared_ptr<FairSemaphore>(FairSemaphore::create(kGitReadPermits));
  return *gate;
}

}  // namespace orvex::background_work
