// A loopback TCP listener that accepts connections and never answers: the
// remote that hangs, for the time-out cases. Stopped and joined when it goes.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace orvex::test {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  int accepted() const { return count_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> count_{0};
  std::vector<int> accepted_;
  std::thread thread_;
};

}  // namespace orvex::test
