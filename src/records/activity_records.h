// Activity records: the recorded event and its argument, notes of the notes
// agent, period summaries, phone usage, the ActivityWatch summary and the
// records read from ActivityWatch's replies, and the notes agent's status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/notes_agent_records.h"

namespace orvex::records {

struct ActivityEventInput {
  std::string kind;  // "prompt" or "turn"
  std::string block_id;
  std::string session_id;
  std::string harness;
  std::string model;
  std::string cwd;
  std::string title;
  std::string text;
  std::int64_t at = 0;
  std::optional<std::int64_t> duration_ms;
  std::optional<std::int64_t> tz_offset_min;
};
// The two optional figures may be left off the end of the array form.
ORVEX_JSON_RECORD(ActivityEventInput,
    json::field("kind", &ActivityEventInput::kind),
    json::field("blockId", &ActivityEventInput::block_id),
    json::field("sessionId", &ActivityEventInput::session_id),
    json::field("harness", &ActivityEventInput::harness),
    json::field("model", &ActivityEventInput::model, json::defaulted),
    json::field("cwd", &ActivityEventInput::cwd),
    json::field("title", &ActivityEventInput::title, json::defaulted),
    json::field("text", &ActivityEventInput::text, json::defaulted),
    json::field("at", &ActivityEventInput::at),
    json::field("durationMs", &ActivityEventInput::duration_ms, json::defaulted),
    json::field("tzOffsetMin", &ActivityEventInput::tz_offset_min, json::defaulted));

struct ActivityEvent {
  std::int64_t id = 0;
  std::int64_t ts = 0;
  std::string kind;
  std::string session_id;
  std::string harness;
  std::string model;
  std::string cwd;
  std::optional<std::string> branch;
  std::string title;
  std::string text;
  std::optional<std::int64_t> duration_ms;
};
ORVEX_JSON_RECORD(ActivityEvent,
    json::field("id", &ActivityEvent::id),
    json::field("ts", &ActivityEvent::ts),
    json::field("kind", &ActivityEvent::kind),
    json::field("sessionId", &ActivityEvent::session_id),
    json::field("harness", &ActivityEvent::harness),
    json::field("model", &ActivityEvent::model),
    json::field("cwd", &ActivityEvent::cwd),
    json::field("branch", &ActivityEvent::branch, json::omit_absent),
    json::field("title", &ActivityEvent::title),
    json::field("text", &ActivityEvent::text),
    json::field("durationMs", &ActivityEvent::duration_ms, json::omit_absent));

struct ActivityNote {
  std::int64_t id = 0;
  std::int64_t ts = 0;
  std::int64_t first_event_id = 0;
  std::int64_t last_event_id = 0;
  std::string body;
  std::string kind;
  std::optional<std::int64_t> span_start;
  std::optional<std::int64_t> span_end;
};
ORVEX_JSON_RECORD(ActivityNote,
    json::field("id", &ActivityNote::id),
    json::field("ts", &ActivityNote::ts),
    json::field("firstEventId", &ActivityNote::first_event_id),
    json::field("lastEventId", &ActivityNote::last_event_id),
    json::field("body", &ActivityNote::body),
    json::field("kind", &ActivityNote::kind),
    json::field("spanStart", &ActivityNote::span_start, json::omit_absent),
    json::field("spanEnd", &ActivityNote::span_end, json::omit_absent));

struct ActivitySummary {
  std::string key;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string body;
  std::int64_t created_at = 0;
};
ORVEX_JSON_RECORD(ActivitySummary,
    json::field("key", &ActivitySummary::key),
    json::field("start", &ActivitySummary::start),
    json::field("end", &ActivitySummary::end),
    json::field("body", &ActivitySummary::body),
    json::field("createdAt", &ActivitySummary::created_at));

// The events and notes of a range, oldest first.
struct ActivityList {
  std::vector<ActivityEvent> events;
  std::vector<ActivityNote> notes;
};
ORVEX_JSON_RECORD(ActivityList,
    json::field("events", &ActivityList::events),
    json::field("notes", &ActivityList::notes));

// Written into a value tree: its keys come out in ascending order.
struct PhoneDevice {
  std::string device;
  std::string name;
  std::int64_t last_sync = 0;
};
ORVEX_JSON_RECORD(PhoneDevice,
    json::field("device", &PhoneDevice::device),
    json::field("name", &PhoneDevice::name),
    json::field("lastSync", &PhoneDevice::last_sync));

struct ActiveSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
ORVEX_JSON_RECORD(ActiveSpan, json::field("start", &ActiveSpan::start), json::field("end", &ActiveSpan::end));

struct AppUsage {
  std::string app;
  std::int64_t ms = 0;
};
ORVEX_JSON_RECORD(AppUsage, json::field("app", &AppUsage::app), json::field("ms", &AppUsage::ms));

// What the paired phones were used for in a range: the phones (latest sync
// first), time per app label and the moments any app was in use.
struct PhoneUsageSummary {
  bool available = false;
  std::vector<PhoneDevice> devices;
  std::vector<AppUsage> apps;
  std::vector<ActiveSpan> active_spans;
};
ORVEX_JSON_RECORD(PhoneUsageSummary,
    json::field("available", &PhoneUsageSummary::available),
    json::field("devices", &PhoneUsageSummary::devices),
    json::field("apps", &PhoneUsageSummary::apps),
    json::field("activeSpans", &PhoneUsageSummary::active_spans));

struct TitleUsage {
  std::string title;
  std::int64_t ms = 0;
};
ORVEX_JSON_RECORD(TitleUsage, json::field("title", &TitleUsage::title), json::field("ms", &TitleUsage::ms));

struct WebsiteUsage {
  std::string domain;
  std::int64_t ms = 0;
  std::vector<TitleUsage> titles;
};
ORVEX_JSON_RECORD(WebsiteUsage,
    json::field("domain", &WebsiteUsage::domain),
    json::field("ms", &WebsiteUsage::ms),
    json::field("titles", &WebsiteUsage::titles));

struct MeetingSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string label;
};
ORVEX_JSON_RECORD(MeetingSpan,
    json::field("start", &MeetingSpan::start),
    json::field("end", &MeetingSpan::end),
    json::field("label", &MeetingSpan::label));

struct ActivityWatchSummary {
  bool available = false;
  std::optional<std::string> error;
  bool has_afk = false;
  std::int64_t active_ms = 0;
  std::vector<ActiveSpan> active_spans;
  std::vector<AppUsage> apps;
  bool has_web = false;
  std::vector<WebsiteUsage> sites;
  std::vector<MeetingSpan> meetings;
  std::int64_t meeting_ms = 0;
};
ORVEX_JSON_RECORD(ActivityWatchSummary,
    json::field("available", &ActivityWatchSummary::available),
    json::field("error", &ActivityWatchSummary::error, json::omit_absent),
    json::field("hasAfk", &ActivityWatchSummary::has_afk),
    json::field("activeMs", &ActivityWatchSummary::active_ms),
    json::field("activeSpans", &ActivityWatchSummary::active_spans),
    json::field("apps", &ActivityWatchSummary::apps),
    json::field("hasWeb", &ActivityWatchSummary::has_web),
    json::field("sites", &ActivityWatchSummary::sites),
    json::field("meetings", &ActivityWatchSummary::meetings),
    json::field("meetingMs", &ActivityWatchSummary::meeting_ms));

// One bucket description of ActivityWatch's bucket list.
struct BucketInfo {
  std::string type;
  std::string hostname;
};
ORVEX_JSON_RECORD(BucketInfo,
    json::field("type", &BucketInfo::type, json::defaulted),
    json::field("hostname", &BucketInfo::hostname, json::defaulted));

// One event of a bucket.
struct WireEvent {
  std::string timestamp;
  double duration = 0;  // seconds
  json::Value data;
};
ORVEX_JSON_RECORD(WireEvent,
    json::field("timestamp", &WireEvent::timestamp),
    json::field("duration", &WireEvent::duration, json::defaulted),
    json::field("data", &WireEvent::data, json::defaulted));

struct NotesAgentLastRun {
  std::int64_t at = 0;
  bool ok = false;
  std::string summary;
  std::string output;
};
ORVEX_JSON_RECORD(NotesAgentLastRun,
    json::field("at", &NotesAgentLastRun::at),
    json::field("ok", &NotesAgentLastRun::ok),
    json::field("summary", &NotesAgentLastRun::summary),
    json::field("output", &NotesAgentLastRun::output));

struct NotesAgentStatus {
  NotesAgentPhase phase = NotesAgentPhase::off;
  bool enabled = false;
  std::string engine = "agy";
  std::optional<std::string> binary;
  std::optional<std::string> last_error;
  std::optional<std::int64_t> last_note_at;
  std::optional<std::int64_t> retry_at;
  NotesAgentCounters today;
  std::optional<NotesAgentLastRun> last_run;
};
ORVEX_JSON_RECORD(NotesAgentStatus,
    json::field("phase", &NotesAgentStatus::phase),
    json::field("enabled", &NotesAgentStatus::enabled),
    json::field("engine", &NotesAgentStatus::engine),
    json::field("binary", &NotesAgentStatus::binary, json::omit_absent),
    json::field("lastError", &NotesAgentStatus::last_error, json::omit_absent),
    json::field("lastNoteAt", &NotesAgentStatus::last_note_at, json::omit_absent),
    json::field("retryAt", &NotesAgentStatus::retry_at, json::omit_absent),
    json::field("today", &NotesAgentStatus::today),
    json::field("lastRun", &NotesAgentStatus::last_run, json::omit_absent));

}  // namespace orvex::records
