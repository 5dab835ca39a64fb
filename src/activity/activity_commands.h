// The activity commands' bodies: recording a prompt or a finished turn, the
// checks of ranges and period keys, and writing a period's summary.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "records/activity_records.h"

namespace orvex::framework {
class EventEmitter;
}

namespace orvex::activity {

class ActivityDb;
class NotesAgent;

inline constexpr std::int64_t kLongestRangeMs = 2'764'800'000;  // 32 days
inline constexpr const char* kSummariesNeedNotes = "Turn on Activity notes to write summaries with agy.";

// "Invalid activity range" unless 0 <= start < end and end - start <= 32 days.
Status check_activity_range(std::int64_t start, std::int64_t end);
// "Invalid period" unless is_valid_period_key.
Status check_period_key(const std::string& key);

// Checks and stores one event; a new one wakes the notes agent and is
// announced with "activity-changed" (`events` may be null). An event of
// the same kind and block id returns the stored row untouched.
Result<records::ActivityEvent> activity_record_event(framework::EventEmitter* events, ActivityDb& db,
                                                     NotesAgent& agent, const records::ActivityEventInput& input);

// The summary of a week or month written by the agent tool from the
// period's digest and stored under its key; refused while the notes agent
// is switched off, so that nothing is sent before the user allows it.
Result<records::ActivitySummary> activity_period_summarize(framework::EventEmitter* events, ActivityDb& db,
                                                           NotesAgent& agent, const std::string& key,
                                                           const std::string& label, std::int64_t start,
                                                           std::int64_t end, std::int64_t tz_offset_min);

}  // namespace orvex::activity
