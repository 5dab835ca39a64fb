// An event emitter that keeps every event, for tests that wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/events.h"

namespace orvex::test {

struct RecordedEvent {
  std::string label;  // the window it was sent to; empty for every window
  std::string name;
  std::string payload;
  std::chrono::steady_clock::time_point at;
};

class RecordingEmitter : public framework::EventEmitter {
 public:
  void emit(std::string_view event, std::string json_payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({"", std::string(event), std::move(json_payload), std::chrono::steady_clock::now()});
    }
    cv_.notify_all();
  }
  // Every label is an open window until `close_window` names it; an event to a
  // closed one is not recorded.
  bool emit_to(std::string_view label, std::string_view event, std::string json_payload) override {
    {
      std::lock_guard lock(mutex_);
      if (closed_.count(std::string(label))) return false;
      events_.push_back(
          {std::string(label), std::string(event), std::move(json_payload), std::chrono::steady_clock::now()});
    }
    cv_.notify_all();
    return true;
  }
  void close_window(std::string label) {
    std::lock_guard lock(mutex_);
    closed_.insert(std::move(label));
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RecordedEvent> named(const std::string& name) const {
    std::vector<RecordedEvent> out;
    for (auto& e : events())
      if (e.name == name) out.push_back(e);
    return out;
  }
  // Waits until the predicate holds over the events (true) or the time is up.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return done(events_); });
  }
  bool wait_for_event(const std::string& name, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    return wait_until(
        [&](const std::vector<RecordedEvent>& events) {
          for (auto& e : events)
            if (e.name == name) return true;
          return false;
        },
        limit);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::set<std::string> closed_;
};

}  // namespace orvex::test
