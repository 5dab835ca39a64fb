// One run of the Antigravity CLI `agy` for the notes agent or a period
// summary: the prompts, the request over stream-JSON, reading its answer,
// and the failure texts shown to the user. At most one run exists at a time
// in the process; a second caller waits for the first.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/agent.h"
#include "common/result.h"
#include "records/activity_records.h"

namespace orvex::activity {

inline constexpr std::chrono::seconds kAgyReplyTimeout{180};
inline constexpr std::size_t kNoteCharLimit = 4'000;
inline constexpr std::size_t kAgyMessageLimit = 240;
inline constexpr const char* kAgyNotFoundText =
    "Antigravity CLI (agy) was not found. Install it, run `agy` once to sign in, then retry.";

// The arguments every run passes to the tool.
std::vector<std::string> agy_arguments();

// The one line written to the tool's input: {"event":"user","message":
// {"content":PROMPT}} and a line feed.
std::string agy_request_line(std::string_view prompt);

// What a run gave: the note, or its failure.
struct AgyReply {
  bool ok = false;
  std::string note;
  AgyError error;
};

// What the user reads for a failure.
std::string antigravity_error_text(const AgyError& error);

// Trimmed, cut to 240 characters, then sorted by its words: quota or rate
// limit, then sign-in, else Other ("agy failed" when empty).
AgyError classify_agy_failure(std::string_view message);

// CR LF as LF, trimmed, more than 4,000 characters cut with "…".
std::string clean_note_text(std::string_view text);

// Trimmed; more than `limit` characters cut with "…".
std::string trim_cut(std::string_view text, std::size_t limit);

// Reads one line of the tool's answer; `streamed` gathers the reply's
// pieces. An outcome once the line settles the run, else nothing.
std::optional<AgyReply> read_agy_line(std::string_view line, std::string& streamed);

// "activity-agent" in the application-data folder, made when missing.
Result<std::string> notes_agent_workdir();

// One run of `tool` on the prompt in `workdir`; counts the call, records
// the run as the agent's last and never leaves its process tree running.
AgyReply notes_agent_run_agy(const std::string& tool, std::string_view prompt, const std::string& workdir,
                             NotesAgent& agent);

// A period summary's run: the summary text, or the user text of the failure.
// A failed run counts in the day's failures; the schedule is not touched.
Result<std::string> summarize_activity_period(NotesAgent& agent, std::string_view prompt);

// The prompt for up to 25 new events (oldest first), with the latest
// 'prompts' note and the desktop context of the pass.
std::string events_note_prompt(const std::vector<records::ActivityEvent>& events,
                               const std::optional<std::string>& previous_note,
                               const records::ActivityWatchSummary& desktop, std::int64_t offset_min);

// The prompt for the hour starting at `hour_start`, spent at the desktop
// without prompts, with the latest note of any kind.
std::string idle_hour_prompt(std::int64_t hour_start, std::int64_t offset_min,
                             const std::optional<std::string>& previous_note,
                             const records::ActivityWatchSummary& desktop);

}  // namespace orvex::activity
