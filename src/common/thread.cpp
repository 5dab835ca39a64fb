/*
 * Runs a function on a new pthread while the caller blocks until it ends, passing name and
 * function through a ThreadStart.
 */
#include "common/thread.h"

#include <pthread.h>

#include "platform/os_error.h"

namespace orvex {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> fn;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  // Linux limits thread names to 15 bytes plus the terminator and refuses longer ones, hence the
  // cut.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->fn();
  return nullptr;
}

}  // namespace

Status run_on_thread_and_join(const std::string& name, std::size_t stack_size, std::function<void()> fn) {
  // This can live on the caller's stack because the join below outlasts the thread's use of it.
  ThreadStart start{name, std::move(fn)};
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return make_error(platform::os_error_text(err));
  int err = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (!err) err = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (err) return make_error(platform::os_error_text(err));
  pthread_join(thread, nullptr);
  return ok_status();
}

}  // namespace orvex
