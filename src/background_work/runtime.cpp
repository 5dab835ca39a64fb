#include "background_work/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <pthread.h>

namespace orvex::background_work {

namespace {
thread_local Runtime* t_current = nullptr;

unsigned worker_count(unsigned requested) {
  if (requested > 0) return requested;
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(hw, 2u, 8u);
}
}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : guard_(asio::make_work_guard(io_)), blocking_(options.blocking) {
  const unsigned n = worker_count(options.workers);
  workers_.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    workers_.emplace_back([this, i] {
      std::string name = "orvex-rt-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      t_current = this;
      for (;;) {
        try {
          io_.run();
          break;
        } catch (...) {
          // A task let an exception escape; the worker keeps serving.
        }
      }
      t_current = nullptr;
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  if (stopped_.exchange(true)) return;
  // Queued blocking tasks answer their awaiting coroutines with the cancel
  // text; those answers are posted to the workers, which still run.
  blocking_.shutdown();
  if (!workers_.empty() && t_current != this) {
    // Let the workers deliver what was posted so far before they stop.
    std::mutex m;
    std::condition_variable cv;
    bool drained = false;
    asio::post(io_, [&] {
      std::lock_guard lock(m);
      drained = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(2), [&] { return drained; });
  }
  guard_.reset();
  io_.stop();
  for (std::thread& t : workers_) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  }
  workers_.clear();
}

Runtime& Runtime::shared() {
  // Never destroyed: threads may still reach it while statics are torn down.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime* Runtime::current() { return t_current; }

Runtime& Runtime::current_or_shared() {
  Runtime* rt = current();
  return rt ? *rt : shared();
}

}  // namespace orvex::background_work
