// The desktop activity of a time window, read from ActivityWatch's local
// REST interface: active time and spans, the top applications, web sites
// with their page titles, and meetings. It never fails: every problem is
// reported inside the summary (`available` false with an `error`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/activity_records.h"

namespace orvex::activity {

using records::ActiveSpan;
using records::ActivityWatchSummary;

inline constexpr const char* kDefaultActivityWatchBase = "http://127.0.0.1:5600/api/0";
inline constexpr const char* kActivityWatchNotRunning =
    "ActivityWatch is not running. Start it to add app, idle, and meeting time.";
inline constexpr const char* kActivityWatchNoWatchers = "ActivityWatch is running but has no window or AFK watchers yet.";

// The API base: "baseUrl" of "activitywatch.json" in the application-data
// folder when it names an http:// or https:// address (read on every call),
// else the local default.
std::string activitywatch_base_url();

// Reads the window [start_ms, end_ms] from the configured ActivityWatch.
ActivityWatchSummary desktop_activity_summary(std::int64_t start_ms, std::int64_t end_ms);
// The same against the API at `base_url` ("http://host:port/api/0").
ActivityWatchSummary desktop_activity_summary_at(const std::string& base_url, std::int64_t start_ms,
                                                 std::int64_t end_ms);

// One event of a bucket: its data and its interval in Unix milliseconds.
struct DesktopEvent {
  json::Value data;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};
// None when the timestamp does not parse; a negative or non-finite
// duration counts as none, a huge one saturates.
std::optional<DesktopEvent> desktop_event_of(records::WireEvent&& wire);

// The summary of window, AFK and web events inside [start_ms, end_ms].
ActivityWatchSummary summarize_desktop_events(const std::vector<DesktopEvent>& window,
                                              const std::vector<DesktopEvent>& afk,
                                              const std::vector<DesktopEvent>& web, std::int64_t start_ms,
                                              std::int64_t end_ms);

// The union of the spans as disjoint ascending spans; spans at most `gap_ms`
// apart are joined, empty ones dropped.
std::vector<ActiveSpan> merge_time_spans(std::vector<ActiveSpan> spans, std::int64_t gap_ms);

// The AFK events whose status is "not-afk", clipped to the window.
std::vector<ActiveSpan> collect_not_afk_spans(const std::vector<DesktopEvent>& afk, std::int64_t start_ms,
                                              std::int64_t end_ms);

// The name an application is listed under: trailing ".exe", then ".app",
// removed; a first lower-case letter raised when the name has no ".".
std::string app_display_name(std::string_view app);

}  // namespace orvex::activity
