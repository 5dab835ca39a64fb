// Waiting for a main-thread task's answer from a command's worker.
#pragma once

#include <future>
#include <memory>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::quick_composer {

// Runs fn on the main thread and waits for its answer; `interrupted` when the
// task went away without answering.
template <class T, class F>
Result<T> wait_on_main(framework::App& app, F fn, const char* interrupted) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> answer = promise->get_future();
  if (!app.post_to_main([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); }))
    return make_error("the event loop has ended");
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return make_error(interrupted);
  }
}

}  // namespace orvex::quick_composer
