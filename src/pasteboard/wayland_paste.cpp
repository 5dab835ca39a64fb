#include "pasteboard/wayland_paste.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/managed_child.h"

namespace orvex::pasteboard {

std::optional<std::string> read_pipe_capped(int fd, std::size_t limit) {
  std::string out;
  char piece[16384];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n == 0) return out;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    out.append(piece, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

namespace {

struct ReaderOutcome {
  std::mutex mutex;
  bool finished = false;
  std::optional<std::string> bytes;
};

}  // namespace

WaylandRead wayland_read(const std::string& mime, std::chrono::milliseconds deadline) {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return {WaylandAnswer::not_available, {}};
  const char* path_env = std::getenv("PATH");
  auto program = platform::find_program_in_path("wl-paste", path_env ? path_env : "");
  if (!program) return {WaylandAnswer::not_available, {}};

  platform::ChildCommand command;
  command.program = *program;
  command.args = {"--no-newline", "--type", mime};
  command.stdout_stream = platform::Stdio::pipe();
  auto started = platform::spawn_managed_child(std::move(command));
  if (!started.ok()) return {WaylandAnswer::unreadable, {}};
  std::unique_ptr<platform::ChildProcess> child = std::move(started).value();

  auto outcome = std::make_shared<ReaderOutcome>();
  std::thread reader([outcome, out = child->take_stdout()]() mutable {
    auto bytes = read_pipe_capped(out.get());
    // Closing the pipe early makes a helper that writes too much stop.
    out.reset();
    std::lock_guard lock(outcome->mutex);
    outcome->bytes = std::move(bytes);
    outcome->finished = true;
  });

  const auto until = std::chrono::steady_clock::now() + deadline;
  std::optional<platform::ExitStatus> status;
  while (!(status = child->wait_for(std::chrono::milliseconds(20)))) {
    if (std::chrono::steady_clock::now() >= until) {
      platform::kill_process_tree(*child);
      child->wait();
      reader.join();
      return {WaylandAnswer::unreadable, {}};
    }
  }
  // The helper has exited: its output ends as soon as any children it left
  // let go of the pipe; those are stopped with it when they linger.
  reader.join();
  std::lock_guard lock(outcome->mutex);
  if (!outcome->finished || !outcome->bytes) return {WaylandAnswer::unreadable, {}};
  if (!status->success()) return {WaylandAnswer::not_there, {}};
  return {WaylandAnswer::bytes, std::move(*outcome->bytes)};
}

}  // namespace orvex::pasteboard
