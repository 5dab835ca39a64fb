// One poll of an interactive session: phase, terminal owner, the events after
// the caller's last sequence and the transcript lines added since the last
// poll (at most about 1 MiB of lines, or one long line, per call).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "claude_interactive/interactive_session.h"
#include "common/result.h"
#include "json/record.h"
#include "json/value.h"

namespace orvex::claude_interactive {

inline constexpr std::size_t kTranscriptReadBytes = 1'048'576;
inline constexpr std::size_t kLongLinePiece = 65'536;
inline constexpr std::size_t kLongestLine = 67'108'864;
inline constexpr std::size_t kLongStringBytes = 65'536;

struct InteractivePollReply {
  std::string phase;
  bool terminal_owner = false;
  std::uint64_t sequence = 0;
  std::vector<json::Value> events;
  std::vector<std::string> lines;
  bool more = false;
};
ORVEX_JSON_RECORD(InteractivePollReply, json::field("phase", &InteractivePollReply::phase),
                  json::field("terminalOwner", &InteractivePollReply::terminal_owner),
                  json::field("sequence", &InteractivePollReply::sequence),
                  json::field("events", &InteractivePollReply::events),
                  json::field("lines", &InteractivePollReply::lines), json::field("more", &InteractivePollReply::more));

// {"phase":…,"terminalOwner":…,"sequence":…,"events":[…],"lines":[…],"more":…}
std::string write_claude_interactive_poll_reply(const InteractivePollReply& reply);

struct TranscriptChunk {
  std::vector<std::string> lines;
  std::uint64_t consumed = 0;
  bool more = false;
};

// Reads whole lines from the file's current position.
Result<TranscriptChunk> read_transcript_chunk(std::FILE* file);

// Replaces every text over 64 KiB with "[omitted N bytes]".
void shorten_long_strings(json::Value& value);

// Moves the offset of a fork's transcript to its first own line.
Status anchor_fork_transcript(const InteractiveSession& session, InteractiveSessionState& state);

Result<InteractivePollReply> poll_claude_interactive(InteractiveHost& host, const std::string& session_id,
                                                     std::uint64_t after);

}  // namespace orvex::claude_interactive
