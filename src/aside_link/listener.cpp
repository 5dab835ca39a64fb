/*
 * Opens a loopback TCP socket, accepts clients on one thread and gives each connection a detached
 * thread that runs the callback. A mutex-guarded count of active connections holds the accept
 * thread back at the limit, and a finished request wakes it. Call bind, then start; unblock or the
 * destructor sets the stopping flag, shuts the socket down and ends the accept thread.
 */
#include "aside_link/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/os_error.h"

namespace orvex::aside_link {

// Shared by pointer because request threads are detached and may give back their slot after the
// Listener is gone.
struct Listener::Slots {
  std::mutex mutex;
  std::condition_variable freed;
  std::size_t active = 0;
  bool stopping = false;
};

Listener::Listener(int fd) : fd_(fd), slots_(std::make_shared<Slots>()) {}

Listener::~Listener() {
  unblock();
  ::close(fd_);
}

Result<std::shared_ptr<Listener>> Listener::bind(std::uint16_t port) {
  auto refused = [port](int code) {
    return make_error("Port " + std::to_string(port) + " is not available: " + platform::os_error_text(code));
  };
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return refused(errno);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, SOMAXCONN) < 0) {
    // Saved first because close may overwrite errno.
    int code = errno;
    ::close(fd);
    return refused(code);
  }
  return std::shared_ptr<Listener>(new Listener(fd));
}

Status Listener::start(std::function<void(int fd)> serve) {
  serve_ = std::move(serve);
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "aside-link");
      accept_loop();
    });
  } catch (const std::system_error& e) {
    return make_error(e.what());
  }
  return ok_status();
}

void Listener::accept_loop() {
  while (true) {
    {
      std::unique_lock lock(slots_->mutex);
      // With 32 connections active the thread sleeps here and accepts nothing; the stopping flag
      // also ends the wait.
      slots_->freed.wait(lock, [&] { return slots_->stopping || slots_->active < kMaxConnections; });
      if (slots_->stopping) return;
    }
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      {
        std::lock_guard lock(slots_->mutex);
        if (slots_->stopping) return;
      }
      // Out of descriptors: a pause keeps the loop from spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        ::poll(nullptr, 0, 50);
        continue;
      }
      return;  // the socket was shut down
    }
    {
      std::lock_guard lock(slots_->mutex);
      ++slots_->active;
    }
    // Captures the slots and not `this`, so it still works after the Listener is destroyed. It
    // must run once for each increment above.
    auto release = [slots = slots_] {
      {
        std::lock_guard lock(slots->mutex);
        --slots->active;
      }
      slots->freed.notify_all();
    };
    try {
      std::thread([fd, serve = serve_, release] {
        pthread_setname_np(pthread_self(), "aside-link-request");
        serve(fd);
        release();
      }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
      release();
    }
  }
}

void Listener::unblock() {
  {
    std::lock_guard lock(slots_->mutex);
    slots_->stopping = true;
  }
  // Wakes an accept thread waiting for a slot; the shutdown below wakes one blocked in accept4, so
  // both are needed.
  slots_->freed.notify_all();
  ::shutdown(fd_, SHUT_RDWR);
  if (!thread_.joinable()) return;
  // A thread cannot join itself, so a call from the accept thread detaches it.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

}  // namespace orvex::aside_link
