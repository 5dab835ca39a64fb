#include "harness/output_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "common/utf8.h"
#include "json/writer.h"
#include "platform/os_error.h"

namespace orvex::harness {
namespace {

using Clock = std::chrono::steady_clock;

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
  read_pipe_lines(
      pipe.get(),
      [&](std::string_view line) {
        shared_session_touch(host->processes(), session_id);
        events.emit("harness-stderr", stderr_payload(session_id, line));
        return true;
      },
      [] { return true; });
}

void harness_exit_watcher(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                          std::string session_id, std::unique_ptr<platform::ChildProcess> child,
                          std::shared_ptr<DoneSignal> batcher_done, std::function<void()> on_exit_sync) {
  auto pid = static_cast<std::uint32_t>(child->pid());
  // The record goes before the child is reaped: while it is listed, its pid
  // still names this child.
  child->wait_ended();
  auto record = host->remove_exited_process(session_id, pid);
  auto status = child->wait();
  std::optional<int> code;
  if (status.code || status.signal) code = status.code_or_signal();
  batcher_done->wait_for(kExitWaitForOutput);
  if (on_exit_sync) on_exit_sync();
  if (record) {
    record.reset();
    host->close_sse_stream(session_id);
  }
  events.emit("harness-exit", exit_payload(session_id, code, pid));
}

}  // namespace

void LineFragment::add(std::string_view line) {
  if (!lengths.empty()) json += ',';
  json::append_quoted(json, line);
  lengths.push_back(line.size());
  ends.push_back(json.size());
}

std::string_view LineFragment::json_of(std::size_t i) const {
  std::size_t begin = i == 0 ? 0 : ends[i - 1] + 1;
  return std::string_view(json).substr(begin, ends[i] - begin);
}

namespace {

// The pipe's lines. A line lying whole within one read is handed over as a
// view of the read buffer; only a line that spans reads, holds a byte that
// is not ASCII or ends in "\r" costs more than the scan for its end. Bytes
// above 0x7F are looked for once per read, not once per line.
template <class OnLine, class AfterRead>
void read_lines(int fd, OnLine&& on_line, AfterRead&& after_read) {
  std::unique_ptr<char[]> buffer(new char[kPipeReadSize]);
  std::string partial;
  std::string repaired;
  auto deliver = [&](std::string_view line, bool ascii, bool whole = true) {
    if (whole && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ascii || is_ascii(line)) return on_line(line);
    repaired.clear();
    append_utf8_lossy(repaired, line);
    return on_line(std::string_view(repaired));
  };
  // Hands over the held part of an overlong line in pieces, each cut before
  // a character's first byte.
  auto spill = [&] {
    std::size_t used = 0;
    while (partial.size() - used > kMaxLineBytes) {
      std::size_t cut = kMaxLineBytes;
      for (int back = 0; back < 3 && (static_cast<unsigned char>(partial[used + cut]) & 0xC0) == 0x80; ++back) --cut;
      if (!deliver(std::string_view(partial).substr(used, cut), false, false)) return false;
      used += cut;
    }
    partial.erase(0, used);
    return true;
  };
  auto clear_partial = [&] {
    partial.clear();
    if (partial.capacity() > 4 * kPipeReadSize) partial.shrink_to_fit();
  };
  while (true) {
    ssize_t n = ::read(fd, buffer.get(), kPipeReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* data = buffer.get();
    const char* end = data + n;
    const bool ascii = is_ascii(std::string_view(data, static_cast<std::size_t>(n)));
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(n)));
    if (newline && !partial.empty()) {
      partial.append(data, newline);
      if (!spill() || !deliver(partial, false)) return;
      clear_partial();
      data = newline + 1;
      newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    }
    while (newline) {
      if (!deliver(std::string_view(data, static_cast<std::size_t>(newline - data)), ascii)) return;
      data = newline + 1;
      newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    }
    partial.append(data, end);
    if (!spill()) return;
    if (!after_read()) return;
  }
  if (!partial.empty() && deliver(partial, false)) after_read();
}

}  // namespace

void read_pipe_lines(int fd, const std::function<bool(std::string_view)>& on_line,
                     const std::function<bool()>& after_read) {
  read_lines(fd, on_line, after_read);
}

void harness_stdout_lines(platform::UniqueFd pipe, LineChannel& lines,
                          const std::function<void()>& on_credential_marker) {
  // A larger pipe lets a fast writer run ahead between our reads.
  ::fcntl(pipe.get(), F_SETPIPE_SZ, static_cast<int>(kPipeReadSize));
  LineFragment fragment;
  bool open = true;
  auto flush = [&] {
    if (fragment.empty()) return open;
    open = lines.send(std::move(fragment));
    fragment = LineFragment{};
    return open;
  };
  if (!on_credential_marker) {
    read_lines(
        pipe.get(),
        [&](std::string_view line) {
          fragment.add(line);
          return true;
        },
        flush);
  } else {
    read_lines(
        pipe.get(),
        [&](std::string_view line) {
          if (holds_credential_marker(line)) {
            // The sync comes before the marked line is handed over.
            if (!flush()) return false;
            on_credential_marker();
          }
          fragment.add(line);
          return true;
        },
        flush);
  }
  pipe.reset();
  lines.close_sender();
}

void pipe_lines_to_channel(platform::UniqueFd pipe, Channel<std::string>& lines) {
  read_lines(
      pipe.get(), [&](std::string_view line) { return lines.send(std::string(line)); }, [] { return true; });
  pipe.reset();
  lines.close_sender();
}

void collect_stderr_whole(platform::UniqueFd pipe, SharedText& into) {
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  pipe.reset();
  std::lock_guard lock(into.mutex);
  into.text = std::move(bytes);
}

namespace {

// Walks the lines of the fragments taken from the channel.
class FragmentCursor {
 public:
  bool has_line() const { return fragment_ && next_ < fragment_->size(); }
  void load(LineFragment fragment) {
    fragment_ = std::move(fragment);
    next_ = 0;
  }
  // Adds waiting lines of the current fragment while the batch holds at most
  // `limit` bytes (tested before each line), at least one line.
  void take(LineBatch& batch, std::size_t& size, std::size_t limit) {
    std::size_t first = next_;
    do {
      size += fragment_->lengths[next_];
      ++next_;
    } while (next_ < fragment_->size() && size <= limit);
    std::size_t begin = first == 0 ? 0 : fragment_->ends[first - 1] + 1;
    std::size_t end = fragment_->ends[next_ - 1];
    if (batch.count) batch.json += ',';
    batch.json.append(fragment_->json, begin, end - begin);
    batch.count += next_ - first;
  }

 private:
  std::optional<LineFragment> fragment_;
  std::size_t next_ = 0;
};

}  // namespace

void run_line_batcher(LineChannel& lines, const std::function<void(LineBatch&)>& emit,
                      const std::function<void()>& before_emit) {
  std::optional<Clock::time_point> last_emit;
  FragmentCursor cursor;
  while (true) {
    if (!cursor.has_line()) {
      auto fragment = lines.recv();
      if (!fragment) break;
      cursor.load(std::move(*fragment));
      if (!cursor.has_line()) continue;
    }
    LineBatch batch;
    std::size_t size = 0;
    cursor.take(batch, size, 0);  // the first line starts the batch
    if (last_emit) {
      auto deadline = *last_emit + kBatchInterval;
      while (size <= kBatchByteLimit && Clock::now() < deadline) {
        if (cursor.has_line()) {
          cursor.take(batch, size, kBatchByteLimit);
          continue;
        }
        auto fragment = lines.recv_until(deadline);
        if (!fragment) break;
        cursor.load(std::move(*fragment));
      }
    }
    while (size <= kBatchByteLimit) {
      if (cursor.has_line()) {
        cursor.take(batch, size, kBatchByteLimit);
        continue;
      }
      auto fragment = lines.try_recv();
      if (!fragment) break;
      cursor.load(std::move(*fragment));
    }
    if (before_emit) before_emit();
    emit(batch);
    last_emit = Clock::now();
  }
}

static std::string list_payload(std::string_view session_id, const char* key, const LineBatch& batch) {
  std::string out;
  out.reserve(batch.json.size() + session_id.size() + 32);
  out += "{\"sessionId\":";
  json::append_quoted(out, session_id);
  out += ",\"";
  out += key;
  out += "\":[";
  out += batch.json;
  out += "]}";
  return out;
}

std::string stdout_payload(std::string_view session_id, const LineBatch& batch) {
  return list_payload(session_id, "lines", batch);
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

std::string sse_payload(std::string_view session_id, const LineBatch& batch) {
  return list_payload(session_id, "events", batch);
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
        *lines, [&](LineBatch& batch) { events.emit("harness-stdout", stdout_payload(session_id, batch)); },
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
