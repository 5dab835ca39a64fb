// The main loop as background threads see it: they queue tasks on it and ask
// whether they already run on it. An App owns one; whoever may outlive the
// App (a command reply finishing on the shared runtime) keeps a shared handle,
// and once the App is gone its posts are refused and queued tasks dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orvex::framework {

class MainLoopHandle : public std::enable_shared_from_this<MainLoopHandle> {
 public:
  // Bound to the calling thread, which runs the loop. Made shared only: a
  // queued task keeps its handle.
  static std::shared_ptr<MainLoopHandle> for_this_thread();

  // Queues fn to run once on the main thread; false once the loop has ended
  // or the owner is gone. A task still queued then is dropped, not run.
  bool post(std::function<void()> fn);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Moves the binding to the calling thread (before any other thread uses it).
  void bind_to_this_thread() { main_thread_ = std::this_thread::get_id(); }

  // The loop will run no more tasks (it has quit, or is quitting).
  void end_loop() { loop_ended_ = true; }
  // Ends the loop for the caller; true when it was still running.
  bool claim_end() { return !loop_ended_.exchange(true); }
  bool loop_ended() const { return loop_ended_.load(); }
  // The owner is gone: nothing queued or posted from now on runs.
  void close() {
    alive_ = false;
    loop_ended_ = true;
  }

 private:
  MainLoopHandle();

  std::thread::id main_thread_;
  std::atomic<bool> loop_ended_{false};
  std::atomic<bool> alive_{true};
};

}  // namespace orvex::framework
