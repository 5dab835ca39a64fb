// The aside endpoint's socket on 127.0.0.1: one accept thread that hands
// each connection to a thread of its own, at most 32 at a time (further
// clients wait in the listen backlog).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "common/result.h"

namespace orvex::aside_link {

inline constexpr std::size_t kMaxConnections = 32;

class Listener {
 public:
  // "Port {port} is not available: {error}" when the port cannot be bound.
  static Result<std::shared_ptr<Listener>> bind(std::uint16_t port);
  ~Listener();

  // Starts the "aside-link" accept thread; `serve` runs on an
  // "aside-link-request" thread per connection and owns the socket.
  Status start(std::function<void(int fd)> serve);
  // Makes the accept thread's wait fail and waits for it to end; the port
  // is free again afterwards. Connections being served go on.
  void unblock();

 private:
  struct Slots;
  explicit Listener(int fd);
  void accept_loop();

  int fd_;
  std::function<void(int)> serve_;
  std::shared_ptr<Slots> slots_;
  std::thread thread_;
};

}  // namespace orvex::aside_link
