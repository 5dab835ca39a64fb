#include "harness/output_relay.h"

#include <unistd.h>

#include <cstring>
#include <thread>

#include "common/utf8.h"
#include "json/writer.h"
#include "platform/os_error.h"

namespace orvex::harness {
namespace {

using Clock = std::chrono::steady_clock;

void append_string_list(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    json::append_quoted(out, items[i]);
  }
  out += ']';
}

// Eight bytes at a time: no byte has its top bit set.
bool is_ascii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

bool holds_credential_marker(std::string_view line) {
  return line.find("\"turn/completed\"") != std::string_view::npos ||
         line.find("\"item/started\"") != std::string_view::npos ||
         line.find("\"account/updated\"") != std::string_view::npos;
}

void harness_stderr_reader(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                           std::string session_id, platform::UniqueFd pipe) {
  read_pipe_lines(pipe.get(), [&](std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      shared_session_touch(host->processes(), session_id);
      events.emit("harness-stderr", stderr_payload(session_id, line));
    }
    lines.clear();
    return true;
  });
}

void harness_exit_watcher(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                          std::string session_id, std::unique_ptr<platform::ChildProcess> child,
                          std::shared_ptr<DoneSignal> batcher_done, std::function<void()> on_exit_sync) {
  auto pid = static_cast<std::uint32_t>(child->pid());
  auto status = child->wait();
  std::optional<int> code;
  if (status.code || status.signal) code = status.code_or_signal();
  batcher_done->wait_for(kExitWaitForOutput);
  if (on_exit_sync) on_exit_sync();
  if (auto record = host->remove_exited_process(session_id, pid)) {
    record.reset();
    host->close_sse_stream(session_id);
  }
  events.emit("harness-exit", exit_payload(session_id, code, pid));
}

}  // namespace

void read_pipe_lines(int fd, const std::function<bool(std::vector<std::string>&)>& sink) {
  char buffer[8192];
  std::string partial;
  std::vector<std::string> lines;
  auto finish_line = [&](std::string_view tail) {
    std::string_view whole = tail;
    if (!partial.empty()) {
      partial.append(tail);
      whole = partial;
    }
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    if (is_ascii(whole)) {
      lines.emplace_back(whole);
    } else {
      std::string line;
      line.reserve(whole.size());
      append_utf8_lossy(line, whole);
      lines.push_back(std::move(line));
    }
    partial.clear();
  };
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    while (true) {
      auto newline = chunk.find('\n', start);
      if (newline == std::string_view::npos) break;
      finish_line(chunk.substr(start, newline - start));
      start = newline + 1;
    }
    partial.append(chunk.substr(start));
    if (!lines.empty() && !sink(lines)) return;
  }
  if (!partial.empty()) finish_line({});
  if (!lines.empty()) sink(lines);
}

void harness_stdout_lines(platform::UniqueFd pipe, LineChannel& lines,
                          const std::function<void()>& on_credential_marker) {
  read_pipe_lines(pipe.get(), [&](std::vector<std::string>& batch) {
    if (on_credential_marker) {
      // Every line with a marker is preceded by a sync, so hand the lines
      // over one by one from the first marked line on.
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (holds_credential_marker(batch[i])) on_credential_marker();
        if (!lines.send(std::move(batch[i]))) return false;
      }
      batch.clear();
      return true;
    }
    return lines.send_many(batch);
  });
  pipe.reset();
  lines.close_sender();
}

void run_line_batcher(LineChannel& lines, const std::function<void(std::vector<std::string>&)>& emit,
                      const std::function<void()>& before_emit) {
  std::optional<Clock::time_point> last_emit;
  auto size_of = [](const std::string& line) { return line.size(); };
  while (auto first = lines.recv()) {
    std::vector<std::string> batch;
    std::size_t size = first->size();
    batch.push_back(std::move(*first));
    if (last_emit) {
      auto deadline = *last_emit + kBatchInterval;
      while (size <= kBatchByteLimit && Clock::now() < deadline) {
        lines.drain(batch, size, kBatchByteLimit, size_of);
        if (size > kBatchByteLimit) break;
        auto next = lines.recv_until(deadline);
        if (!next) break;
        size += next->size();
        batch.push_back(std::move(*next));
      }
    }
    lines.drain(batch, size, kBatchByteLimit, size_of);
    if (before_emit) before_emit();
    emit(batch);
    last_emit = Clock::now();
  }
}

static std::string list_payload(std::string_view session_id, const char* key, const std::vector<std::string>& items) {
  std::size_t size = session_id.size() + 32;
  for (const auto& item : items) size += item.size() + item.size() / 8 + 3;
  std::string out;
  out.reserve(size);
  out += "{\"sessionId\":";
  json::append_quoted(out, session_id);
  out += ",\"";
  out += key;
  out += "\":";
  append_string_list(out, items);
  out += '}';
  return out;
}

std::string stdout_payload(std::string_view session_id, const std::vector<std::string>& lines) {
  return list_payload(session_id, "lines", lines);
}

std::string stderr_payload(std::string_view session_id, std::string_view line) {
  std::string out = "{\"sessionId\":";
  json::append_quoted(out, session_id);
  out += ",\"line\":";
  json::append_quoted(out, line);
  out += '}';
  return out;
}

std::string exit_payload(std::string_view session_id, std::optional<int> code, std::uint32_t pid) {
  std::string out = "{\"sessionId\":";
  json::append_quoted(out, session_id);
  out += ",\"code\":" + (code ? std::to_string(*code) : std::string("null"));
  out += ",\"pid\":" + std::to_string(pid) + "}";
  return out;
}

std::string sse_payload(std::string_view session_id, const std::vector<std::string>& events) {
  return list_payload(session_id, "events", events);
}

std::string sse_end_payload(std::string_view session_id, const std::optional<std::string>& error) {
  std::string out = "{\"sessionId\":";
  json::append_quoted(out, session_id);
  out += ",\"error\":";
  if (error) json::append_quoted(out, *error);
  else out += "null";
  out += '}';
  return out;
}

void start_process_relay(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                         std::string session_id, std::unique_ptr<platform::ChildProcess> child,
                         platform::UniqueFd stdout_pipe, platform::UniqueFd stderr_pipe,
                         std::function<void()> on_credential_marker) {
  auto lines = std::make_shared<LineChannel>();
  auto done = std::make_shared<DoneSignal>();
  std::thread([&events, host, session_id, lines, done] {
    run_line_batcher(
        *lines,
        [&](std::vector<std::string>& batch) { events.emit("harness-stdout", stdout_payload(session_id, batch)); },
        [&] { shared_session_touch(host->processes(), session_id); });
    lines->close_receiver();
    done->signal();
  }).detach();
  std::thread([lines, pipe = std::move(stdout_pipe), sync = on_credential_marker]() mutable {
    harness_stdout_lines(std::move(pipe), *lines, sync);
  }).detach();
  std::thread([&events, host, session_id, pipe = std::move(stderr_pipe)]() mutable {
    harness_stderr_reader(events, host, session_id, std::move(pipe));
  }).detach();
  std::thread([&events, host, session_id, child = std::move(child), done,
               sync = std::move(on_credential_marker)]() mutable {
    harness_exit_watcher(events, host, session_id, std::move(child), done, sync);
  }).detach();
}

Status harness_write(HarnessHost& host, const std::string& session_id, std::string_view line, bool close) {
  auto record = shared_session_lookup(host.processes(), session_id);
  if (!record) return make_error("Harness process is not running");
  std::lock_guard lock(record->stdin_mutex);
  if (!record->stdin_pipe || !record->stdin_pipe->valid()) return make_error("Harness input is already closed");
  std::string data(line);
  data += '\n';
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(record->stdin_pipe->get(), data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error("Failed to write to harness: " + platform::last_os_error_text());
    written += static_cast<std::size_t>(n);
  }
  if (close) record->stdin_pipe.reset();
  return ok_status();
}

std::string bracketed_paste_concat(std::vector<std::string_view> pieces) {
  static constexpr std::string_view kStart = "\x1b[200~";
  static constexpr std::string_view kEnd = "\x1b[201~";
  std::size_t total = 0;
  for (auto piece : pieces) total += piece.size() + kStart.size() + kEnd.size();
  std::string out;
  out.reserve(total);
  for (auto piece : pieces) {
    out.append(kStart);
    out.append(piece);
    out.append(kEnd);
  }
  pieces.clear();
  pieces.shrink_to_fit();
  return out;
}

}  // namespace orvex::harness
