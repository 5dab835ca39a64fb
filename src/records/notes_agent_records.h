// The notes agent's phase and day counters, shared by the activity status and
// the process monitor.
#pragma once

#include <cstdint>

#include "json/record.h"

namespace orvex::records {

enum class NotesAgentPhase { off, idle, queued, writing, backoff, paused };
ORVEX_JSON_ENUM(NotesAgentPhase, {NotesAgentPhase::off, "off"}, {NotesAgentPhase::idle, "idle"},
                {NotesAgentPhase::queued, "queued"}, {NotesAgentPhase::writing, "writing"},
                {NotesAgentPhase::backoff, "backoff"}, {NotesAgentPhase::paused, "paused"});

struct NotesAgentCounters {
  std::uint32_t calls = 0;
  std::uint32_t notes = 0;
  std::uint32_t failures = 0;
};
ORVEX_JSON_RECORD(NotesAgentCounters,
    json::field("calls", &NotesAgentCounters::calls),
    json::field("notes", &NotesAgentCounters::notes),
    json::field("failures", &NotesAgentCounters::failures));

}  // namespace orvex::records
