/*
 * A thread accepts connections and holds them open unread; destruction sets the flag, wakes the
 * thread and joins it.
 */
#include "support/silent_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback.h"

namespace orvex::test {

SilentListener::SilentListener() {
  fd_ = listen_on_loopback(&port_);
  thread_ = std::thread([this] {
    while (true) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      if (stopping_) {
        ::close(c);
        return;
      }
      accepted_.push_back(c);
      ++count_;
    }
  });
}

SilentListener::~SilentListener() {
  stopping_ = true;
  ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  ::close(fd_);
  // Safe to walk without a lock only because the thread that fills the list has been joined.
  for (int a : accepted_) ::close(a);
}

}  // namespace orvex::test
