// The loopback endpoint of ControlHost: one accept thread feeding a bounded
// queue, a fixed set of workers that each serve one connection at a time
// (the wait for the window's answer included), and the line protocol.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "common/uuid.h"
#include "control/control_host.h"
#include "framework/app.h"
#include "json/codec.h"
#include "json/writer.h"
#include "platform/os_error.h"
#include "records/control_line.h"
#include "records/control_records.h"

namespace orvex::control {

ControlHost::ControlHost(framework::App& app, EndpointLimits limits) : app_(app), limits_(limits) {}

// The listener is closed only after shutdown has joined the accept thread. Closed earlier, its
// number could be reused and accept4 would then run on an unrelated descriptor.
ControlHost::~ControlHost() {
  shutdown();
  if (listener_ >= 0) ::close(listener_);
}

// Binds to the loopback address with port 0, so the system picks a free port, which getsockname
// then reads back for the endpoint text. Connections that arrive before the threads run wait in
// the listen backlog.
Result<std::shared_ptr<ControlHost>> ControlHost::start(framework::App& app, EndpointLimits limits) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(platform::last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, SOMAXCONN) < 0) {
    // The error text is taken before close, which may overwrite errno.
    std::string text = platform::last_os_error_text();
    ::close(fd);
    return make_error(text);
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    std::string text = platform::last_os_error_text();
    ::close(fd);
    return make_error(text);
  }
  std::shared_ptr<ControlHost> host(new ControlHost(app, limits));
  host->listener_ = fd;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  host->endpoint_ = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  try {
    // The threads hold a plain pointer. A shared_ptr in them would keep the host alive for as long
    // as they run, and the destructor that stops them would never be reached.
    for (std::size_t i = 0; i < limits.workers; ++i)
      host->workers_.emplace_back([raw = host.get()] {
        pthread_setname_np(pthread_self(), "control-worker");
        raw->worker_loop();
      });
    host->acceptor_ = std::thread([raw = host.get()] {
      pthread_setname_np(pthread_self(), "control-accept");
      raw->accept_loop();
    });
  } catch (const std::system_error& e) {
    // Leaving here releases the only reference to the host, so its destructor stops and joins the
    // threads that did start.
    return make_error(std::string("Failed to start the control endpoint: ") + e.what());
  }
  app.manage<ControlHost>(host);
  return host;
}

// The order matters: stopping_ is set first so that woken threads see it, then the workers, the
// accept thread and the requests waiting for an answer are all released, and only then are the
// threads joined. A second call finds nothing left to join, so the destructor may repeat an
// explicit shutdown.
void ControlHost::shutdown() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
    for (int fd : queue_) ::close(fd);
    queue_.clear();
    // Connections being served are shut down, not closed: this ends a blocked read or send, while
    // the worker still owns the descriptor and closes it itself.
    for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
  }
  queue_cv_.notify_all();
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, pending] : tables_.pending) pending.slot->send(error_reply(kServiceUnavailable));
    tables_.pending.clear();
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
}

void ControlHost::accept_loop() {
  while (true) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::unique_lock lock(queue_mutex_);
    // Tested before the result of accept4, because shutdown wakes the accept with an error that
    // must end the loop. A connection that slipped in at that moment is closed here.
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      lock.unlock();
      // A failed accept is dropped; a brief pause keeps a lack of descriptors
      // from spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::poll(nullptr, 0, 50);
      continue;
    }
    // A full queue closes the connection at once, without a reply.
    if (queue_.size() >= limits_.queue) {
      lock.unlock();
      ::close(fd);
      continue;
    }
    queue_.push_back(fd);
    lock.unlock();
    queue_cv_.notify_one();
  }
}

void ControlHost::worker_loop() {
  while (true) {
    int fd;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      fd = queue_.front();
      queue_.pop_front();
      serving_.insert(fd);
    }
    handle_connection(fd);
    {
      std::lock_guard lock(queue_mutex_);
      // Taken out of serving_ before the close. The other way round, shutdown could find the
      // number here after it had been reused for another connection.
      serving_.erase(fd);
    }
    ::close(fd);
  }
}

void ControlHost::handle_connection(int fd) {
  timeval timeout{};
  auto ms = limits_.socket_timeout.count();
  // Splits milliseconds into the two fields: 1500 gives 1 second and 500000 microseconds.
  timeout.tv_sec = static_cast<time_t>(ms / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::string line = json::to_text(serve_request(fd));
  line.push_back('\n');
  // A client that reads its reply slowly holds the worker for one time-out
  // at most.
  auto deadline = std::chrono::steady_clock::now() + limits_.socket_timeout;
  std::string_view rest = line;
  while (!rest.empty() && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a failed write is not reported anywhere
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Turns one request line into one reply: it checks the token, registers a slot under a new id,
// sends the event to the window and waits for the slot. Each failure on the way becomes an error
// reply, so the client gets a JSON line in those cases too.
json::Value ControlHost::serve_request(int fd) {
  // However a sender paces its bytes, the line must be in within the time-out.
  auto line = records::read_control_line(fd, std::chrono::steady_clock::now() + limits_.socket_timeout);
  if (!line) return error_reply(line.error());
  auto request = records::accept_control_request(*line);
  if (!request) return error_reply(request.error());

  auto slot = std::make_shared<ReplySlot>();
  records::ControlRequestEvent event;
  std::string window;
  {
    std::lock_guard lock(mutex_);
    auto entry = authorize_request(tables_, request->namespace_, request->token);
    if (!entry) return error_reply(entry.error());
    if (tables_.pending.size() >= limits_.max_pending) return error_reply(kTooManyPending);
    event.id = new_uuid_v4();
    window = entry->window_label;
    // Registered before the event is sent, since the window may answer before deliver returns, and
    // reply looks the id up in this table.
    tables_.pending[event.id] = Pending{slot, window};
    // The session comes from the entry that matched the token, not from what the client wrote.
    event.session_id = entry->session_id;
  }
  event.namespace_ = std::move(request->namespace_);
  event.request_id = std::move(request->request_id);
  event.action = std::move(request->action);
  event.input = std::move(request->input);
  auto payload = json::to_json(event);

  std::optional<json::Value> outcome;
  if (!payload || !deliver(window, std::move(payload).value())) {
    // A window closed meanwhile has already answered.
    std::lock_guard lock(slot->mutex);
    outcome = slot->value ? std::move(slot->value) : std::optional<json::Value>(error_reply(kExecutorUnavailable));
  } else {
    std::unique_lock lock(slot->mutex);
    if (slot->cv.wait_for(lock, limits_.reply_wait, [&] { return slot->value.has_value(); }))
      outcome = std::move(slot->value);
  }
  {
    std::lock_guard lock(mutex_);
    // After an ordinary answer reply has already removed the entry and this does nothing. After a
    // time-out or a failed delivery it frees the place counted against max_pending.
    tables_.pending.erase(event.id);
  }
  if (!outcome) {
    // An answer may have arrived between the end of the wait and the removal.
    std::lock_guard lock(slot->mutex);
    outcome = slot->value ? std::move(slot->value) : std::optional<json::Value>(error_reply(kRequestTimedOut));
  }
  return std::move(*outcome);
}

// True once the main thread has found the window and emitted the event; it says nothing about an
// answer. The caller's wait for that starts afterwards with its own reply_wait.
bool ControlHost::deliver(const std::string& window, std::string payload) {
  // Shared because the task may run after this call has given up. As this side holds the promise
  // too, a task dropped without running doesn't break it, and the loop below has to end the wait.
  auto shown = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = shown->get_future();
  framework::App* app = &app_;
  bool posted = app_.post_to_main([app, window, payload = std::move(payload), shown]() mutable {
    bool exists = app->window(window) != nullptr;
    if (exists) app->emit_to(window, kControlRequestEvent, std::move(payload));
    shown->set_value(exists);
  });
  if (!posted) return false;
  // The main loop may be gone before it runs the task; the wait is bounded
  // and ends early when the host shuts down.
  auto deadline = std::chrono::steady_clock::now() + limits_.reply_wait;
  // Waits in steps of 50 ms so that stopping_ is looked at between them.
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::lock_guard lock(queue_mutex_);
    if (stopping_) return false;
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace orvex::control
