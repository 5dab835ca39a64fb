/*
 * Answers a poll from the session's state and from its transcript file, which it reads forward
 * from a stored byte offset. The poll first makes sure that no event the caller needs was dropped,
 * then places a fork's offset if that is still open, then reads a chunk of complete lines and
 * moves the offset by the bytes consumed. A line without its newline is never consumed, so a later
 * poll reads it again from its start. All of this happens under the session's `state_lock`, which
 * keeps the offset, the phase and the events of one reply in step.
 */
#include "claude_interactive/interactive_poll.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "claude_interactive/hook_endpoint.h"
#include "common/text.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "provider_sessions/transcript_summary.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string system_error_text() { return std::strerror(errno); }

// Reads up to `count` bytes, appending; a read error as its text.
Result<std::size_t> read_some(std::FILE* file, std::string& buffer, std::size_t count) {
  const std::size_t start = buffer.size();
  // Grows the buffer first and then cuts it back to what arrived, so after a short read no filler
  // bytes remain behind the data.
  buffer.resize(start + count);
  std::size_t got = std::fread(buffer.data() + start, 1, count, file);
  buffer.resize(start + got);
  if (got < count && std::ferror(file)) return make_error(system_error_text());
  return got;
}

Result<std::string> checked_utf8(std::string_view bytes) {
  if (auto error = utf8_error_text(bytes)) return make_error(*error);
  return std::string(bytes);
}

}  // namespace

std::string write_claude_interactive_poll_reply(const InteractivePollReply& reply) {
  return json::to_json(reply).value();
}

// Works in place and descends into arrays and objects; member names are left alone. A string of
// exactly 65,536 bytes stays, one of 65,537 is replaced.
void shorten_long_strings(json::Value& value) {
  if (value.is_string()) {
    if (value.as_string().size() > kLongStringBytes)
      value = json::Value("[omitted " + std::to_string(value.as_string().size()) + " bytes]");
  } else if (value.is_array()) {
    for (json::Value& item : value.as_array()) shorten_long_strings(item);
  } else if (value.is_object()) {
    for (auto& member : value.as_object()) shorten_long_strings(member.value);
  }
}

Result<TranscriptChunk> read_transcript_chunk(std::FILE* file) {
  TranscriptChunk chunk;
  std::string buffer;
  // The one byte beyond the window is never returned as text; its presence tells that the file
  // goes on after the first MiB.
  const std::size_t got = TRY(read_some(file, buffer, kTranscriptReadBytes + 1));
  if (got == 0) return chunk;
  const std::string_view window(buffer.data(), std::min(got, kTranscriptReadBytes));
  if (std::size_t last = window.rfind('\n'); last != std::string_view::npos) {
    // Checked up to the last newline only. A newline byte cannot lie inside a multi-byte
    // character, so the cut at the window's end cannot make valid text look broken.
    std::string text = TRY(checked_utf8(window.substr(0, last + 1)));
    for (std::string_view line : split_lines(text)) chunk.lines.emplace_back(line);
    chunk.consumed = last + 1;
    chunk.more = got == kTranscriptReadBytes + 1;
    return chunk;
  }
  if (got <= kTranscriptReadBytes) return chunk;  // an unfinished line

  // No line ends in the first MiB: read on in pieces until one does.
  std::uint64_t total = got;
  std::size_t end = buffer.find('\n');
  while (end == std::string::npos) {
    // Bounds the memory for a huge line: once more than 64 MiB were read, the content is dropped
    // and just `total` goes on counting.
    if (total > kLongestLine) buffer.clear();
    const std::size_t before = buffer.size();
    const std::size_t n = TRY(read_some(file, buffer, kLongLinePiece));
    // The file ended before the line did. Nothing is consumed, so the whole line is read again
    // once it has grown.
    if (n == 0) return TranscriptChunk{};
    total += n;
    if (std::size_t found = buffer.find('\n', before); found != std::string::npos) end = found;
  }
  // Takes away what was read past the newline. With 1,114,113 bytes read and the newline at index
  // 1,100,000, the length is 1,100,001, the newline included. It also holds after the buffer was
  // cleared, because `end` then counts within the rest.
  const std::uint64_t length = total - (buffer.size() - end - 1);
  chunk.consumed = length;
  chunk.more = true;
  // An oversized line is consumed without being returned, so the next poll goes on behind it.
  // Below this limit the buffer was never cleared and still holds the full line from its first
  // byte.
  if (length > kLongestLine) return chunk;
  std::string_view line(buffer.data(), end);
  std::string text = TRY(checked_utf8(line));
  while (!text.empty() && text.back() == '\r') text.pop_back();
  // Only lines found on this long path are parsed and shortened; one that is not JSON is passed on
  // as it stands.
  if (auto parsed = json::parse(text); parsed.ok()) {
    json::Value value = std::move(parsed).value();
    shorten_long_strings(value);
    chunk.lines.push_back(json::to_text(value));
  } else {
    chunk.lines.push_back(std::move(text));
  }
  return chunk;
}

// Scans the file from its start for the first complete line that has a session id and a timestamp
// no earlier than the fork, and so passes over older history. The caller holds `state_lock`.
// Without a start time, a path or a verified path it succeeds and leaves the fork pending.
Status anchor_fork_transcript(const InteractiveSession& session, InteractiveSessionState& state) {
  if (!state.fork_started_at || !state.transcript_path) return ok_status();
  auto verified = verified_transcript_path(session.account_home, session.native_id, *state.transcript_path);
  if (!verified) return ok_status();
  File file(std::fopen(verified->c_str(), "rb"));
  if (!file) return make_error(system_error_text());
  const std::int64_t started =
      std::chrono::duration_cast<std::chrono::seconds>(state.fork_started_at->time_since_epoch()).count();
  std::uint64_t position = 0;
  std::string line;
  char piece[8192];
  for (;;) {
    std::size_t n = std::fread(piece, 1, sizeof piece, file.get());
    if (n == 0) {
      if (std::ferror(file.get())) return make_error(system_error_text());
      return ok_status();  // no anchor yet; the next poll scans again
    }
    std::string_view data(piece, n);
    while (!data.empty()) {
      const std::size_t newline = data.find('\n');
      if (newline == std::string_view::npos) {
        line.append(data);
        break;
      }
      line.append(data.substr(0, newline));
      // `position` counts newlines too: after lines of 10 and 20 bytes the third one starts at 32.
      // The unfinished tail stays in `line` until a later piece completes it.
      const std::uint64_t line_start = position;
      position += line.size() + 1;
      data.remove_prefix(newline + 1);
      auto parsed = json::parse(line);
      line.clear();
      if (!parsed.ok()) continue;
      const json::Value& stamp = parsed.value();
      const std::string* id = stamp["sessionId"].if_string();
      const std::string* when = stamp["timestamp"].if_string();
      if (id == nullptr || id->empty() || when == nullptr) continue;
      auto seconds = provider_sessions::parse_rfc3339_seconds(*when);
      // The fork's start was cut to whole seconds, so a line stamped within that same second still
      // counts as the fork's own.
      if (!seconds || *seconds < started) continue;
      state.transcript_offset = line_start;
      state.fork_pending = false;
      return ok_status();
    }
  }
}

Result<InteractivePollReply> poll_claude_interactive(InteractiveHost& host, const std::string& session_id,
                                                     std::uint64_t after) {
  auto session = TRY(host.get(session_id));
  std::lock_guard lock(session->state_lock);
  InteractiveSessionState& state = session->state;
  // Sequence numbers have no gaps, so the event after `after` must still be kept. With 12 as the
  // oldest, `after` 11 passes and 10 fails, because event 11 is gone.
  if (!state.events.empty() && after + 1 < state.events.front().sequence)
    return make_error("Interactive event coverage was lost. Review the native terminal before continuing.");
  if (state.fork_pending && state.transcript_path) TRY_STATUS(anchor_fork_transcript(*session, state));

  InteractivePollReply reply;
  // While a fork is pending, or when the path cannot be verified, the reply carries no lines but
  // still the phase and the events.
  if (state.transcript_path && !state.fork_pending) {
    if (auto verified = verified_transcript_path(session->account_home, session->native_id, *state.transcript_path)) {
      File file(std::fopen(verified->c_str(), "rb"));
      if (!file) return make_error(system_error_text());
      std::error_code ec;
      const std::uint64_t size = fs::file_size(*verified, ec);
      if (ec) return make_error(ec.message());
      // A file shorter than the stored offset cannot be the one read before, and reading on would
      // give lines from the wrong place.
      if (size < state.transcript_offset)
        return make_error("Claude transcript was replaced or truncated; review the terminal");
      if (::fseeko(file.get(), static_cast<off_t>(state.transcript_offset), SEEK_SET) != 0)
        return make_error(system_error_text());
      TranscriptChunk chunk = TRY(read_transcript_chunk(file.get()));
      state.transcript_offset += chunk.consumed;
      // New transcript lines count as activity and so put off parking.
      if (chunk.consumed > 0) state.last_activity = std::chrono::steady_clock::now();
      reply.lines = std::move(chunk.lines);
      reply.more = chunk.more;
    }
  }
  reply.phase = state.phase;
  reply.terminal_owner = state.terminal_owner;
  reply.sequence = state.sequence;
  for (const InteractiveEvent& event : state.events)
    if (event.sequence > after) reply.events.push_back(event.payload);
  return reply;
}

}  // namespace orvex::claude_interactive
