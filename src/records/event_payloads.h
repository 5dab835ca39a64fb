// Payloads of the terminal, agent-process and quit-handshake events; each is
// written once per event, all keys in this order, absent values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// Defines what is sent while a terminal or agent process runs, when it ends, and when a quit needs
// confirming. Terminal events are keyed by `id` and agent events by `sessionId`, so a listener can
// pick out its own. The end of a process or stream is an event of its own, apart from the data,
// and its code or error may be missing.
struct PtyDataEvent {
  std::string id;
  // Base64 also carries bytes that are not valid UTF-8, such as a character cut between two
  // chunks, which a JSON string could not hold.
  std::string data;  // base64 of the new output bytes
};
ORVEX_JSON_RECORD(PtyDataEvent, json::field("id", &PtyDataEvent::id), json::field("data", &PtyDataEvent::data));

struct PtyExitEvent {
  std::string id;
  // A missing code stays distinct from success: exit code 0 is written as 0, no code as null.
  std::optional<std::int32_t> code;
};
ORVEX_JSON_RECORD(PtyExitEvent, json::field("id", &PtyExitEvent::id), json::field("code", &PtyExitEvent::code));

struct HarnessStdoutEvent {
  std::string session_id;
  std::vector<std::string> lines;
};
ORVEX_JSON_RECORD(HarnessStdoutEvent,
    json::field("sessionId", &HarnessStdoutEvent::session_id),
    json::field("lines", &HarnessStdoutEvent::lines));

struct HarnessStderrEvent {
  std::string session_id;
  std::string line;
};
ORVEX_JSON_RECORD(HarnessStderrEvent,
    json::field("sessionId", &HarnessStderrEvent::session_id),
    json::field("line", &HarnessStderrEvent::line));

struct HarnessExitEvent {
  std::string session_id;
  std::optional<std::int32_t> code;
  std::uint32_t pid = 0;
};
ORVEX_JSON_RECORD(HarnessExitEvent,
    json::field("sessionId", &HarnessExitEvent::session_id),
    json::field("code", &HarnessExitEvent::code),
    json::field("pid", &HarnessExitEvent::pid));

struct HarnessSseEvent {
  std::string session_id;
  std::vector<std::string> events;
};
ORVEX_JSON_RECORD(HarnessSseEvent,
    json::field("sessionId", &HarnessSseEvent::session_id),
    json::field("events", &HarnessSseEvent::events));

inline constexpr std::string_view kOpenCodeStreamFailed = "OpenCode event stream failed: ";

struct HarnessSseEndEvent {
  std::string session_id;
  std::optional<std::string> error;  // null when the stream ended or was stopped

  // Sets an error even when `why` is empty, so a failure cannot be taken for a plain end. With
  // `why` "timeout" the text is "OpenCode event stream failed: timeout".
  static HarnessSseEndEvent failed(std::string session_id, std::string_view why) {
    return {std::move(session_id), std::string(kOpenCodeStreamFailed) + std::string(why)};
  }
};
ORVEX_JSON_RECORD(HarnessSseEndEvent,
    json::field("sessionId", &HarnessSseEndEvent::session_id),
    json::field("error", &HarnessSseEndEvent::error));

struct QuitConfirmEvent {
  std::uint32_t id = 0;
  std::uint32_t in_flight = 0;
};
ORVEX_JSON_RECORD(QuitConfirmEvent,
    json::field("id", &QuitConfirmEvent::id),
    json::field("inFlight", &QuitConfirmEvent::in_flight));

}  // namespace orvex::records
