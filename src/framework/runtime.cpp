/*
 * Several threads run one io_context. The work guard keeps them waiting while there is nothing to
 * do, and shutdown drops the guard, stops the context and then collects the threads.
 */
#include "framework/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace orvex::framework {

namespace {
// A pointer rather than a flag, so on_worker can tell the workers of two runtimes apart.
thread_local const AsyncRuntime* current_runtime = nullptr;
}

AsyncRuntime::AsyncRuntime(std::size_t workers) : guard_(asio::make_work_guard(io_)) {
  workers = std::max<std::size_t>(1, workers);
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this, i] {
      std::string name = "orvex-rt-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      current_runtime = this;
      // An exception leaves run() without stopping the context, so it can simply be entered again.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
          // A task let an exception escape; the worker keeps serving.
        }
      }
    });
  }
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

bool AsyncRuntime::on_worker() const { return current_runtime == this; }

void AsyncRuntime::shutdown() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    // A thread cannot join itself, so a worker that calls shutdown is detached.
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
  threads_.clear();
}

}  // namespace orvex::framework
