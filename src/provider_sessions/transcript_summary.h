// What the Codex and Claude transcript readers share: reading a transcript
// file as lines, record times in whole Unix seconds, the latest-time tracker,
// titles and the injected texts that never become titles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "records/provider_records.h"

namespace orvex::provider_sessions {

using records::TranscriptSummary;

// The most lines a reader looks at from the start of a file.
inline constexpr std::size_t kTranscriptLineLimit = 200000;
inline constexpr const char* kUntitledSession = "Untitled session";
inline constexpr const char* kUnknownWorkspace = "(unknown workspace)";

// An RFC 3339 date-time as Unix seconds: "T" between date and time, any
// number of digits per field, a fraction ignored, "Z", "+hh:mm", "+hhmm" or no
// zone; nothing for text that does not fit or lies before 1970.
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);
// The clock text (fraction dropped) and the zone text, which starts at the
// first '+', '-' or 'Z'.
std::pair<std::string_view, std::string_view> split_time_and_offset(std::string_view time);
// Seconds east of UTC of a zone text; "" and "Z" are 0.
std::optional<std::int64_t> parse_utc_offset_seconds(std::string_view zone);
// An optional sign and one or more decimal digits within the signed range.
std::optional<std::int64_t> parse_i64(std::string_view text);
// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The latest record time of a file and the raw text that gave it.
struct LatestTime {
  std::uint64_t seconds = 0;
  std::optional<std::string> text;
};
// An equal or later time replaces the tracker's time (and text, when given).
// The text is copied only when the time is kept.
void keep_latest_timestamp(LatestTime& tracker, std::uint64_t seconds, std::optional<std::string_view> text);

// Runs of white space become one space; more than 120 characters are cut to
// 120 followed by "…".
std::string normalize_title(std::string_view text);
// Whether a user text is context the tools inject rather than typed text.
bool is_injected_context(std::string_view text);

// A JSON value checked whole, with the members of a top-level object kept as
// the raw text of their values (the later of equal keys), so that readers
// decode only the few they need; the members of an object among them are
// kept the same way in the same pass. A value that is not an object has none.
class RawRecord {
 public:
  // Nothing when `text` is not exactly one JSON value.
  static std::optional<RawRecord> scan(std::string_view text);
  // `scan` into this record, reusing its storage; false (and no members)
  // when `text` is not exactly one JSON value.
  bool assign(std::string_view text);

  // The raw text of a member's value; nothing when missing.
  std::optional<std::string_view> raw(std::string_view key) const;
  // A member that is a JSON string, decoded.
  std::optional<std::string> string(std::string_view key) const;
  // Whether a member is a JSON string of at least one character.
  bool has_text(std::string_view key) const;
  // A member as a value tree.
  std::optional<json::Value> value(std::string_view key) const;
  // A member that is an object, scanned in turn.
  std::optional<RawRecord> object(std::string_view key) const;

 private:
  static constexpr std::uint32_t kTop = UINT32_MAX;
  struct Member {
    std::string_view key;  // as written between its quotes
    std::string_view value;
    std::uint32_t parent = kTop;  // or the index of the object member holding it
    bool escaped = false;         // the key has escapes or other than ASCII
    bool expanded = false;        // an object whose members are kept too
    bool named(std::string_view name) const;
  };
  // The later of the members of `parent` named `key`.
  const Member* find(std::uint32_t parent, std::string_view key) const;

  std::vector<Member> members_;
  friend struct RawRecordScanner;
};

// A record's "timestamp" string into the tracker; true when it parsed.
bool take_record_timestamp(LatestTime& tracker, const RawRecord& record);

// One non-empty line as `read_transcript_lines` hands it on: trimmed, its
// position from 0 counting every line, whether it holds `"type"`, and then
// the record when it is one JSON value (else nullptr).
struct TranscriptLine {
  std::string_view text;
  std::size_t position = 0;
  bool has_type = false;
  const RawRecord* record = nullptr;
};
using TranscriptLineVisitor = std::function<void(const TranscriptLine& line)>;

// Visits at most `limit` lines of the text from byte `from`; gives the byte
// offset just after the last line visited (or where the reading stopped) and
// whether lines remained unread.
struct LinesRead {
  std::size_t end = 0;
  bool more = false;
};
LinesRead read_transcript_lines(std::string_view text, std::size_t from, std::size_t limit,
                                const TranscriptLineVisitor& visit);

// Where a reader holds a transcript's lines while it reads a file: a buffer
// of a fixed size, reused from file to file. A line longer than the buffer
// makes it grow for that line alone; with `long_lines` given, the grown
// buffer is held under that lock, so that readers on several threads sharing
// it hold one long line at a time.
class LineBuffer {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{4} << 20;
  explicit LineBuffer(std::size_t bytes = kDefaultBytes, std::mutex* long_lines = nullptr);

  // The bytes read and not yet taken.
  std::string_view pending() const { return {data_.get() + begin_, end_ - begin_}; }
  void take(std::size_t bytes) { begin_ += bytes; }
  // Moves the pending bytes to the front and makes room after them: back to
  // the fixed size once they fit it, grown when they fill the buffer.
  void make_room();
  // Space for the next read, right after the pending bytes.
  char* free_space() { return data_.get() + end_; }
  std::size_t free_bytes() const { return capacity_ - end_; }
  void filled(std::size_t bytes) { end_ += bytes; }
  // Drops everything, back to the fixed size (and lets go of the lock).
  void reset();

 private:
  void reallocate(std::size_t capacity);

  std::size_t base_;
  std::mutex* long_lines_;
  std::unique_lock<std::mutex> held_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// What reading a transcript file found besides its lines: where the visited
// lines end, the bytes read, and the last `tail_bytes` + 1 bytes of them when
// lines remained unread (for readers that look at the end of long files).
struct StreamedTranscript {
  LinesRead first;
  std::size_t size = 0;
  std::string tail;
};

// Reads the file (to its end, also when it grows meanwhile) through the
// buffer, visiting at most `limit` lines from its start as
// `read_transcript_lines` does; the rest is only checked. Nothing when the
// file cannot be read or is not valid UTF-8 (lines may have been visited
// before that was found).
std::optional<StreamedTranscript> stream_transcript_lines(const std::filesystem::path& file, std::size_t limit,
                                                          std::size_t tail_bytes, LineBuffer& buffer,
                                                          const TranscriptLineVisitor& visit);

// The file name without its last extension, as text; nothing without a name.
std::optional<std::string> file_stem_text(const std::filesystem::path& file);
// The file's modification time in whole Unix seconds; 0 when unknown.
std::uint64_t file_mtime_seconds(const std::filesystem::path& file);
// The tracker's time, or the file's modification time when that is 0.
std::uint64_t summary_sort_time(const LatestTime& tracker, const std::filesystem::path& file);

// What a reader found, as the summary of `file`.
struct ReaderFindings {
  std::string id;
  std::string title;
  std::string cwd;
  LatestTime latest;
  std::uint32_t messages = 0;
};
TranscriptSummary make_summary(ReaderFindings found, std::string source, const std::filesystem::path& file);

// An object's string member; nullptr when missing or of another type.
const std::string* string_member(const json::Value& object, std::string_view key);

}  // namespace orvex::provider_sessions
