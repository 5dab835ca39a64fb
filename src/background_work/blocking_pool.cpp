/*
 * Hands queued tasks to threads that are started as needed and retire when idle. submit pushes a
 * task under the mutex, starts a thread when the queue outgrows the idle ones, and wakes one;
 * worker_loop takes tasks from the front and runs them unlocked. A retiring worker leaves its id
 * in exited_, and a later submit joins it through reap_exited_locked before adding a thread.
 * shutdown sets the stop flag, aborts what is still queued and joins the remaining threads.
 */
#include "background_work/blocking_pool.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvex::background_work {

namespace {
thread_local bool t_on_blocking_worker = false;
std::atomic<std::uint64_t> g_next_task_id{1};
}  // namespace

std::string cancelled_text(std::uint64_t id) {
  return "task " + std::to_string(id) + " was cancelled";
}

BlockingPool::BlockingPool(BlockingPoolOptions options) : options_(options) {
  if (options_.max_threads == 0) options_.max_threads = 1;
}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::on_blocking_worker() { return t_on_blocking_worker; }

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

std::uint64_t BlockingPool::submit(Run run, Abort abort) {
  const std::uint64_t id = g_next_task_id.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(mutex_);
  if (stopping_) {
    // The mutex is not recursive, so the callback runs unlocked and may itself call into the pool.
    lock.unlock();
    abort(id, cancelled_text(id));
    return id;
  }
  queue_.push_back(Task{id, std::move(run), std::move(abort)});
  // Waiting tasks beyond the idle threads need a thread of their own.
  if (queue_.size() > idle_ && threads_ < options_.max_threads) {
    reap_exited_locked();
    try {
      workers_.emplace_back(&BlockingPool::worker_loop, this);
      ++threads_;
    } catch (const std::system_error& e) {
      // A live worker does not leave while tasks wait, so no threads means the queue was empty
      // before this push and back() is this very task.
      if (threads_ == 0) {
        Task task = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        task.abort(task.id, std::string("OS can't spawn worker thread: ") + e.what());
        return id;
      }
      // Some thread is alive and will get to the task.
    }
  }
  lock.unlock();
  work_ready_.notify_one();
  return id;
}

void BlockingPool::worker_loop() {
  t_on_blocking_worker = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      // A notified worker counts as idle until it holds the lock again, but its task is still in
      // queue_ too, so submit's comparison holds: two queued and one idle asks for one more
      // thread.
      ++idle_;
      const bool woke = work_ready_.wait_for(lock, options_.keep_alive,
                                             [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle for too long
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task.run(task.id);
    // Drop what the task owns here, on the blocking worker.
    task = Task{0, nullptr, nullptr};
    lock.lock();
  }
  --threads_;
  exited_.push_back(std::this_thread::get_id());
}

void BlockingPool::reap_exited_locked() {
  for (const std::thread::id& id : exited_) {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
      if (it->get_id() == id) {
        it->join();  // the thread has left its loop and needs no lock
        workers_.erase(it);
        break;
      }
    }
  }
  exited_.clear();
}

void BlockingPool::shutdown() {
  std::vector<Task> cancelled;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    while (!queue_.empty()) {
      cancelled.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
  }
  work_ready_.notify_all();
  for (Task& task : cancelled) task.abort(task.id, cancelled_text(task.id));
  cancelled.clear();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Swapped out because a worker needs the mutex to finish its loop, so joining under the lock
    // would deadlock.
    workers.swap(workers_);
    exited_.clear();
  }
  for (std::thread& t : workers) {
    if (t.joinable()) t.join();
  }
}

}  // namespace orvex::background_work
