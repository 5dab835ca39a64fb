// Back-pressure from the pages to a terminal's reader. A page that shows a
// terminal holds its flow: every byte sent to the pages counts against each
// hold until that page acknowledges it as parsed. Once a hold has more than
// kHighWater bytes unacknowledged the reader stops reading the console (the
// program's writes then block, as in any terminal); it reads again when every
// hold is down to kLowWater or less. Without holds the reader never waits.
// A page that goes away releases its holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orvex::pty_output {

inline constexpr uint64_t kHighWater = uint64_t{4} << 20;
inline constexpr uint64_t kLowWater = uint64_t{1} << 20;

class OutputFlow {
 public:
  // The page holds the flow from now on, counting from zero (again).
  void hold(std::string_view page);
  void release(std::string_view page);
  // The page has parsed `bytes` more. Bytes sent before its hold began may
  // be acknowledged too; they count for nothing.
  void acknowledge(std::string_view page, uint64_t bytes);
  // `bytes` more have gone to the pages.
  void sent(uint64_t bytes);
  bool held() const;
  bool paused() const;
  // Unacknowledged bytes of the page's hold (0 without one).
  uint64_t unacknowledged(std::string_view page) const;

 private:
  friend class FlowGate;
  void update_locked();

  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  std::map<std::string, uint64_t, std::less<>> holds_;  // page -> unacknowledged bytes
  bool paused_ = false;
};

// One reader's way through its terminal's flow. Opened for good when the
// reader's session is removed, so that a removed terminal drains to its end.
class FlowGate {
 public:
  explicit FlowGate(std::shared_ptr<OutputFlow> flow) : flow_(std::move(flow)) {}
  // Before each read: waits while the flow is paused.
  void wait();
  void open_for_good();
  OutputFlow& flow() const { return *flow_; }

 private:
  std::shared_ptr<OutputFlow> flow_;
  std::atomic<bool> open_{false};
};

}  // namespace orvex::pty_output
