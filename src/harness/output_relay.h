// Carries an agent process's standard streams between the child and the
// windows: stdout lines in batches ("harness-stdout"), stderr lines one by
// one ("harness-stderr"), the exit ("harness-exit"), event-stream data
// ("harness-sse"), and lines written to the tool's input.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/events.h"
#include "harness/harness_host.h"
#include "harness/line_channel.h"
#include "platform/managed_child.h"

namespace orvex::harness {

// Lines handed over together: their JSON string texts joined by commas,
// with each line's length in bytes and the end of its text in `json`.
struct LineFragment {
  std::string json;
  std::vector<std::size_t> lengths;
  std::vector<std::size_t> ends;

  // Adds one line (valid UTF-8).
  void add(std::string_view line);
  bool empty() const { return lengths.empty(); }
  std::size_t size() const { return lengths.size(); }
  // The JSON string text of line i.
  std::string_view json_of(std::size_t i) const;
};

using LineChannel = Channel<LineFragment>;

// One batch of lines: their JSON string texts joined by commas.
struct LineBatch {
  std::string json;
  std::size_t count = 0;
};

// A batch closes 16 ms after the previous emission, or once its lines hold
// more than this many bytes.
inline constexpr std::size_t kBatchByteLimit = 0xFFFFF;
inline constexpr auto kBatchInterval = std::chrono::milliseconds(16);
inline constexpr auto kExitWaitForOutput = std::chrono::milliseconds(500);

// Pipe reads take up to this much (and the stdout pipe is grown to it).
inline constexpr std::size_t kPipeReadSize = 256 * 1024;

// The longest line held while its end is awaited: a longer one is passed on
// in pieces of at most this many bytes (cut between characters), so a writer
// that never ends its line cannot grow the reader without bound.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

// Reads the pipe as lines (reads of up to kPipeReadSize; "\n" ends a line, a "\r" before it is
// dropped; a last line without a break still counts; invalid UTF-8 becomes
// U+FFFD; a line past kMaxLineBytes comes in pieces): `on_line` for each line (the view lives for the call only), then
// `after_read` once per read. Stops at end of file, a read failure, or when
// either answers false.
void read_pipe_lines(int fd, const std::function<bool(std::string_view)>& on_line,
                     const std::function<bool()>& after_read);

// The stdout reader: the lines of each read to the channel as one fragment;
// `on_credential_marker` (when set) runs before a line holding
// "turn/completed", "item/started" or "account/updated" in double quotes is
// sent. Closes the channel's sender.
void harness_stdout_lines(platform::UniqueFd pipe, LineChannel& lines,
                          const std::function<void()>& on_credential_marker = {});

// The line reader of a tool run whose lines are taken one by one: each
// line of the pipe to the channel. Stops at the end of the stream, a read
// error, or once the receiver is gone; then closes the pipe and the sender.
void pipe_lines_to_channel(platform::UniqueFd pipe, Channel<std::string>& lines);

// A tool's error output, taken whole once the stream ends.
struct SharedText {
  std::mutex mutex;
  std::string text;
};
// Reads the pipe to its end (a read error ends the reading), then puts what
// was read in `into`, replacing what it held; closes the pipe.
void collect_stderr_whole(platform::UniqueFd pipe, SharedText& into);

// The batching loop shared by the stdout and event batchers: emits each
// batch through `emit` (after `before_emit`) and returns when the channel is
// closed and empty. Batches hold whole lines in arrival order.
void run_line_batcher(LineChannel& lines, const std::function<void(LineBatch&)>& emit,
                      const std::function<void()>& before_emit = {});

// Payload texts of the events.
std::string stdout_payload(std::string_view session_id, const LineBatch& batch);
std::string stderr_payload(std::string_view session_id, std::string_view line);
std::string exit_payload(std::string_view session_id, std::optional<int> code, std::uint32_t pid);
std::string sse_payload(std::string_view session_id, const LineBatch& batch);
std::string sse_end_payload(std::string_view session_id, const std::optional<std::string>& error);

// Starts the four relay threads of a registered process: stdout batcher,
// stdout reader, stderr reader, exit watcher (which owns the child).
void start_process_relay(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                         std::string session_id, std::unique_ptr<platform::ChildProcess> child,
                         platform::UniqueFd stdout_pipe, platform::UniqueFd stderr_pipe,
                         std::function<void()> on_credential_marker = {});

// Writes one line and "\n" to the session's tool; `close` then ends its
// input. Errors: "Harness process is not running", "Harness input is
// already closed", "Failed to write to harness: {error}".
Status harness_write(HarnessHost& host, const std::string& session_id, std::string_view line, bool close);

// Each piece framed as a bracketed paste (ESC "[200~" ... ESC "[201~").
std::string bracketed_paste_concat(std::vector<std::string_view> pieces);

}  // namespace orvex::harness
