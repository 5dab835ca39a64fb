/*
 * Reads JSON Lines transcripts and supplies the pieces from which summaries are built. Lines come
 * either from text in memory or from a file streamed through a LineBuffer; both ways trim each
 * line, skip blank ones and hand the visitor a RawRecord when the line mentions a type. RawRecord
 * keeps views of the members instead of a parsed tree, and decodes a value only on request.
 * Timestamps found in records feed a LatestTime, and make_summary turns the collected findings
 * into the final summary, using the file's modification time when no record had one.
 */
#include "provider_sessions/transcript_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/reader.h"

namespace orvex::provider_sessions {

namespace {

// Splits `text` at `sep` into at most `max + 1` pieces (the last holds the
// rest); gives the number of pieces.
std::size_t split_fields(std::string_view text, char sep, std::string_view* out, std::size_t max) {
  // `out` needs room for max + 1 pieces. The extra one lets callers notice surplus fields: with
  // max 3, "1-2-3-4-5" gives "1", "2", "3" and "4-5", so a count other than 3 shows that the text
  // was no plain date.
  std::size_t n = 0;
  while (true) {
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos || n + 1 == max + 1) {
      out[n++] = text;
      return n;
    }
    out[n++] = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

}  // namespace

// The whole text must be an optional sign followed by digits; empty text, a lone sign, other
// characters and values outside the signed 64-bit range give nothing.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (text.size() <= 18) {
    // Eighteen digits cannot leave the signed range.
    std::int64_t small = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      small = small * 10 + (c - '0');
    }
    return negative ? -small : small;
  }
  // Longer text may still be in range, for instance through leading zeros, so it is summed in 128
  // bits.
  unsigned __int128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // The limit is one above INT64_MAX, the magnitude of INT64_MIN. Testing after every digit also
    // keeps the sum from overflowing 128 bits, however long the text is.
    if (value > static_cast<unsigned __int128>(INT64_MAX) + 1) return std::nullopt;
  }
  // Negated while still 128 bits wide, because the magnitude of INT64_MIN does not fit a signed
  // 64-bit value.
  if (negative) return static_cast<std::int64_t>(-static_cast<__int128>(value));
  if (value > static_cast<unsigned __int128>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Days from 1970-01-01 in the Gregorian calendar, counted in years that begin in March so that a
// leap day falls at the end. The month must be 1 to 12. For 1970-01-01, y is 1969, era 4, yoe 369,
// doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const __int128 y = static_cast<__int128>(year) - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted by 399 first to round down; yoe
  // then stays within 0 to 399.
  const __int128 era = (y >= 0 ? y : y - 399) / 400;
  const __int128 yoe = y - era * 400;
  const __int128 doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const __int128 days = era * 146097 + doe - 719468;
  // Extreme years go past 64 bits, so the result is clamped to the range instead of wrapping.
  if (days > INT64_MAX) return INT64_MAX;
  if (days < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(days);
}

// The first "+", "-" or "Z" starts the zone, and a fraction of a second is dropped:
// "10:20:30.5+02:00" gives "10:20:30" and "+02:00". Without a zone the second view is empty.
std::pair<std::string_view, std::string_view> split_time_and_offset(std::string_view time) {
  std::size_t zone_at = time.find_first_of("+-Z");
  std::string_view clock = time.substr(0, zone_at);
  std::string_view zone = zone_at == std::string_view::npos ? std::string_view() : time.substr(zone_at);
  if (std::size_t dot = clock.find('.'); dot != std::string_view::npos) clock = clock.substr(0, dot);
  return {clock, zone};
}

std::optional<std::int64_t> parse_utc_offset_seconds(std::string_view zone) {
  // A time without a zone is taken as UTC.
  if (zone.empty() || zone == "Z") return 0;
  std::int64_t sign = 0;
  if (zone[0] == '+') sign = 1;
  else if (zone[0] == '-') sign = -1;
  else return std::nullopt;
  std::string_view rest = zone.substr(1);
  std::string_view hours_text;
  std::string_view minutes_text;
  if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    hours_text = rest.substr(0, colon);
    minutes_text = rest.substr(colon + 1);
    if (hours_text.empty() || hours_text == "+" || hours_text == "-") return std::nullopt;
  } else {
    // Without a colon the form is a sign and four digits: "+0530" splits into 05 and 30 and gives
    // 5 * 3600 + 30 * 60 = 19800.
    if (zone.size() != 5) return std::nullopt;
    for (char c : zone)
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    hours_text = zone.substr(1, 2);
    minutes_text = zone.substr(3, 2);
  }
  auto hours = parse_i64(hours_text);
  auto minutes = parse_i64(minutes_text);
  if (!hours || !minutes || *hours > 23 || *minutes >= 60) return std::nullopt;
  return sign * (*hours * 3600 + *minutes * 60);
}

std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
  text = trim_unicode_space(text);
  std::size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view date[4];
  if (split_fields(text.substr(0, t), '-', date, 3) != 3) return std::nullopt;
  auto year = parse_i64(date[0]);
  auto month = parse_i64(date[1]);
  auto day = parse_i64(date[2]);
  if (!year || !month || !day) return std::nullopt;
  auto [clock_text, zone_text] = split_time_and_offset(text.substr(t + 1));
  std::string_view clock[4];
  if (split_fields(clock_text, ':', clock, 3) < 3) return std::nullopt;
  auto hour = parse_i64(clock[0]);
  auto minute = parse_i64(clock[1]);
  auto second = parse_i64(clock[2]);
  if (!hour || !minute || !second) return std::nullopt;
  // These checks must come before days_from_civil, whose month formula relies on 1 to 12. A second
  // of 60 is let through for leap seconds and counts as the start of the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 || *minute < 0 ||
      *minute > 59 || *second < 0 || *second > 60)
    return std::nullopt;
  auto offset = parse_utc_offset_seconds(zone_text);
  if (!offset) return std::nullopt;
  // 128 bits are needed because a clamped day count times 86400 exceeds 64 bits. The offset is
  // subtracted, as local time runs ahead of UTC by it: 1970-01-01T02:00:00+02:00 gives 7200 - 7200
  // = 0.
  const __int128 seconds = static_cast<__int128>(days_from_civil(*year, *month, *day)) * 86400 + *hour * 3600 +
                           *minute * 60 + *second - *offset;
  // Times before 1970 are refused, which lets take_record_timestamp convert the result to
  // unsigned.
  if (seconds < 0 || seconds > INT64_MAX) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

void keep_latest_timestamp(LatestTime& tracker, std::uint64_t seconds, std::optional<std::string_view> text) {
  // An equal time is not refused, so among records of the same second the last one read supplies
  // the text.
  if (seconds < tracker.seconds) return;
  tracker.seconds = seconds;
  // Without a text only the seconds advance, and the text kept earlier stays.
  if (!text) return;
  // Assigning reuses the string's storage from one record to the next.
  if (tracker.text) tracker.text->assign(*text);
  else tracker.text.emplace(*text);
}

bool take_record_timestamp(LatestTime& tracker, const RawRecord& record) {
  // A time without escapes is read in place; the tracker's text takes it
  // only when it is kept.
  std::optional<std::string_view> raw = record.raw("timestamp");
  // A quoted value has at least its two quotes; numbers, null and a missing member end here.
  if (!raw || raw->size() < 2 || raw->front() != '"') return false;
  std::string_view stamp = raw->substr(1, raw->size() - 2);
  std::optional<std::string> decoded;
  if (stamp.find('\\') != std::string_view::npos) {
    decoded = record.string("timestamp");
    if (!decoded) return false;
    // The view now points into `decoded`, which therefore has to live until the tracker has copied
    // the text.
    stamp = *decoded;
  }
  auto seconds = parse_rfc3339_seconds(stamp);
  if (!seconds) return false;
  keep_latest_timestamp(tracker, static_cast<std::uint64_t>(*seconds), stamp);
  // True means the record had a readable time, even if an older one was not kept.
  return true;
}

// Scans an object's members into a record: each value checked by skipping
// it, and while `levels` remain an object value has its own members kept.
struct RawRecordScanner {
  json::TextReader& reader;
  // Must be the very text the reader walks, because values are cut out of it by the reader's
  // offsets.
  std::string_view text;
  std::vector<RawRecord::Member>& members;
  std::string scratch;

  // `parent` is the index of the member that holds this object, or kTop. With one level left,
  // {"a":{"b":1}} stores "a" under kTop at index 0, marked expanded, and "b" under parent 0 at
  // index 1.
  bool object(std::uint32_t parent, int levels) {
    if (!reader.begin_map("an object").ok()) return false;
    bool first = true;
    while (true) {
      RawRecord::Member member;
      member.parent = parent;
      Result<bool> more = reader.map_next_key_text(first, scratch, member.key, member.escaped);
      if (!more.ok()) return false;
      if (!*more) break;
      if (!reader.map_colon().ok()) return false;
      // Kept as an index, since the nested call below pushes members too and may move the vector's
      // storage.
      const auto index = static_cast<std::uint32_t>(members.size());
      // Stored before its value is scanned, so that a nested object's members can name it as their
      // parent; the value is filled in afterwards.
      members.push_back(member);
      const int c = reader.peek_ws();
      const std::size_t start = reader.offset();
      if (c == '{' && levels > 0) {
        if (!object(index, levels - 1)) return false;
        members[index].expanded = true;
      } else if (!reader.skip_value(true).ok()) {
        return false;
      }
      members[index].value = text.substr(start, reader.offset() - start);
    }
    return reader.end_map(ok_status()).ok();
  }
};

bool RawRecord::Member::named(std::string_view name) const {
  if (!escaped) return key == name;
  Result<json::Value> decoded = json::parse("\"" + std::string(key) + "\"");
  return decoded.ok() && decoded->is_string() && decoded->as_string() == name;
}

std::optional<RawRecord> RawRecord::scan(std::string_view text) {
  RawRecord out;
  if (!out.assign(text)) return std::nullopt;
  return out;
}

// Replaces the record's contents while keeping the vector's storage. Valid JSON that is not an
// object succeeds with no members. The stored values are pieces of `text`, which must outlive the
// record's use.
bool RawRecord::assign(std::string_view text) {
  members_.clear();
  json::TextReader reader(text);
  bool scanned = false;
  if (reader.peek_ws() != '{') {
    scanned = reader.skip_value(true).ok();
  } else {
    RawRecordScanner scanner{reader, text, members_, {}};
    scanned = scanner.object(kTop, 1);
  }
  // finish rejects anything after the first value. On failure the members scanned so far are
  // cleared, so no half-read record remains.
  if (!scanned || !reader.finish().ok()) {
    members_.clear();
    return false;
  }
  return true;
}

const RawRecord::Member* RawRecord::find(std::uint32_t parent, std::string_view key) const {
  // Searched from the back, so the last of several members with the same name wins.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->parent == parent && it->named(key)) return &*it;
  return nullptr;
}

std::optional<std::string_view> RawRecord::raw(std::string_view key) const {
  if (const Member* member = find(kTop, key)) return member->value;
  return std::nullopt;
}

std::optional<std::string> RawRecord::string(std::string_view key) const {
  std::optional<std::string_view> text = raw(key);
  if (!text || text->empty() || text->front() != '"') return std::nullopt;
  // Most strings have no escapes: their text between the quotes is the value.
  std::string_view body = text->substr(1, text->size() - 2);
  if (body.find('\\') == std::string_view::npos) return std::string(body);
  // With escapes present, the quoted text goes through the JSON parser to be decoded.
  Result<json::Value> parsed = json::parse(*text);
  if (!parsed.ok() || !parsed->is_string()) return std::nullopt;
  return std::move(parsed->as_string());
}

bool RawRecord::has_text(std::string_view key) const {
  // The value was checked with the record: a string of more than its two
  // quotes holds at least one character.
  std::optional<std::string_view> text = raw(key);
  return text && text->size() > 2 && text->front() == '"';
}

std::optional<json::Value> RawRecord::value(std::string_view key) const {
  std::optional<std::string_view> text = raw(key);
  if (!text) return std::nullopt;
  Result<json::Value> parsed = json::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<RawRecord> RawRecord::object(std::string_view key) const {
  const Member* member = find(kTop, key);
  if (!member || member->value.empty() || member->value.front() != '{') return std::nullopt;
  // A member whose own members were not kept is scanned afresh from its text.
  if (!member->expanded) return scan(member->value);
  // Its members were kept when this record was scanned.
  const auto index = static_cast<std::uint32_t>(member - members_.data());
  RawRecord out;
  out.members_.reserve(static_cast<std::size_t>(
      std::count_if(members_.begin(), members_.end(), [index](const Member& inner) { return inner.parent == index; })));
  for (const Member& inner : members_) {
    if (inner.parent != index) continue;
    out.members_.push_back(inner);
    // The inner members become top-level ones in the new record. `expanded` is cleared because
    // their own members are not copied along, so a further object() call scans the value again.
    out.members_.back().parent = kTop;
    out.members_.back().expanded = false;
  }
  return out;
}

std::string normalize_title(std::string_view text) {
  // Whitespace is collapsed first, so runs of spaces and line breaks do not use up the 120
  // characters.
  return truncate_chars_ellipsis(collapse_whitespace(text), 120);
}

bool is_injected_context(std::string_view text) {
  // Leading white space is skipped by whole characters, then only the start of the text is
  // compared; a marker further in does not count.
  std::size_t i = 0;
  while (std::size_t n = white_space_at(text, i)) i += n;
  return starts_with_any(text.substr(i), {"# AGENTS.md", "<INSTRUCTIONS>", "<permissions instructions>",
                                          "<system-reminder>", "<environment_context>", "<user_instructions>",
                                          "<turn_aborted>"});
}

namespace {

// One line as read (without its newline) handed on when it is not blank;
// its record is scanned into `record`, whose storage serves line after line.
void visit_line(std::string_view raw, std::size_t position, RawRecord& record, const TranscriptLineVisitor& visit) {
  std::string_view line = trim_unicode_space(raw);
  if (line.empty()) return;
  constexpr std::string_view kType = "\"type\"";
  // has_type is a plain search for the quoted word anywhere in the line, nested or inside a value.
  // It spares the full scan on lines without it.
  TranscriptLine item{line, position, ::memmem(line.data(), line.size(), kType.data(), kType.size()) != nullptr, nullptr};
  // A line that fails to scan is still visited, with a null record. The record is reused for the
  // next line, so a visitor must not hold on to it.
  if (item.has_type && record.assign(line)) item.record = &record;
  visit(item);
}

}  // namespace

LinesRead read_transcript_lines(std::string_view text, std::size_t from, std::size_t limit,
                                const TranscriptLineVisitor& visit) {
  std::size_t at = from;
  std::size_t position = 0;
  RawRecord record;
  while (at < text.size()) {
    // Tested only while text remains, so "a\nb\nc" with limit 2 stops at offset 4 with more to
    // come, while "a\nb\n" ends at 4 with nothing more. Blank lines count towards the limit.
    if (position == limit) return {at, true};
    const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t line_end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    visit_line(text.substr(at, line_end - at), position, record, visit);
    at = nl ? line_end + 1 : text.size();
    ++position;
  }
  return {at, false};
}

// At least one byte, since growth works by doubling and zero would stay zero.
LineBuffer::LineBuffer(std::size_t bytes, std::mutex* long_lines) : base_(std::max<std::size_t>(bytes, 1)), long_lines_(long_lines) {
  reallocate(base_);
}

// Moves the pending bytes to the front of new storage. The new capacity must hold them all, and
// views into the old storage become invalid.
void LineBuffer::reallocate(std::size_t capacity) {
  std::unique_ptr<char[]> data(new char[capacity]);
  const std::size_t pending = end_ - begin_;
  if (pending > 0) std::memcpy(data.get(), data_.get() + begin_, pending);
  data_ = std::move(data);
  capacity_ = capacity;
  begin_ = 0;
  end_ = pending;
}

// Leaves free space behind the pending bytes by shrinking, shifting or growing. With a base of 8,
// a 20-byte line grows the buffer to 16 and then 32; once that line is taken and 3 bytes are
// pending, it returns to 8.
void LineBuffer::make_room() {
  const std::size_t pending = end_ - begin_;
  // Shrinking waits until the pending bytes fill at most half the base, so free space is left and
  // no growth follows at once.
  if (capacity_ > base_ && pending <= base_ / 2) {
    reallocate(base_);
    if (held_.owns_lock()) held_.unlock();
    return;
  }
  // The pending bytes may overlap their new place, hence memmove.
  if (begin_ > 0) {
    std::memmove(data_.get(), data_.get() + begin_, pending);
    begin_ = 0;
    end_ = pending;
  }
  if (end_ < capacity_) return;
  // The shared lock is taken before growing past the base and kept until the buffer shrinks or is
  // reset, so buffers sharing the mutex grow one at a time. Locking again while holding it would
  // be an error, hence the ownership test.
  if (long_lines_ && !held_.owns_lock()) held_ = std::unique_lock(*long_lines_);
  reallocate(capacity_ * 2);
}

void LineBuffer::reset() {
  // Emptied first, so that reallocate has nothing to copy; the lock is released only after the
  // large storage is gone.
  begin_ = end_ = 0;
  if (capacity_ != base_) reallocate(base_);
  if (held_.owns_lock()) held_.unlock();
}

namespace {

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes at `offset`; false on a read error.
bool read_at(int fd, std::size_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The end of the file gives a shorter result, not an error; the caller compares the size.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

std::optional<StreamedTranscript> stream_transcript_lines(const std::filesystem::path& file, std::size_t limit,
                                                          std::size_t tail_bytes, LineBuffer& buffer,
                                                          const TranscriptLineVisitor& visit) {
  OpenFile in(file);
  if (in.fd() < 0) return std::nullopt;
  // Runs on every return, so neither a large buffer nor the shared lock outlives the call.
  struct Reset {
    LineBuffer& buffer;
    ~Reset() { buffer.reset(); }
  } reset{buffer};
  // Bytes left from an earlier use would be read as the start of this file.
  buffer.reset();
  StreamedTranscript out;
  RawRecord record;
  std::size_t offset = 0;  // of the first pending byte in the file
  std::size_t position = 0;
  bool visiting = true;
  bool at_end = false;
  while (true) {
    // Every whole line pending, and at the end of the file what is left.
    for (std::string_view pending = buffer.pending(); !pending.empty(); pending = buffer.pending()) {
      const void* nl = std::memchr(pending.data(), '\n', pending.size());
      // The line is not complete yet; more bytes are read before it is looked at again.
      if (!nl && !at_end) break;
      const std::size_t length = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - pending.data()) : pending.size();
      const std::string_view raw = pending.substr(0, length);
      // A newline never lies inside a UTF-8 character: checking every line
      // checks the whole file.
      if (!is_valid_utf8(raw)) return std::nullopt;
      // Past the limit lines are no longer visited but still read, because the UTF-8 check and the
      // size cover the whole file. The offset of the first unvisited line is kept.
      if (visiting && position == limit) {
        out.first = {offset, true};
        visiting = false;
      }
      if (visiting) visit_line(raw, position++, record, visit);
      const std::size_t step = nl ? length + 1 : length;
      // Taken only after the visit, since the line and its record point into the buffer.
      buffer.take(step);
      offset += step;
    }
    if (at_end) break;
    // There must be free space before the read: a request for zero bytes also returns 0 and would
    // pass for the end of the file.
    buffer.make_room();
    const ssize_t n = ::read(in.fd(), buffer.free_space(), buffer.free_bytes());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The loop goes round once more, so that a last line without a newline is handled.
    if (n == 0) at_end = true;
    else buffer.filled(static_cast<std::size_t>(n));
  }
  if (visiting) out.first = {offset, false};
  out.size = offset;
  if (out.first.more && tail_bytes > 0) {
    // One byte before the tail is kept too when there is one: with 100 bytes read and tail_bytes
    // 10, the 11 bytes from offset 89.
    const std::size_t keep = std::min(offset, tail_bytes + 1);
    if (!read_at(in.fd(), offset - keep, keep, out.tail) || out.tail.size() != keep) return std::nullopt;
  }
  return out;
}

std::optional<std::string> file_stem_text(const std::filesystem::path& file) {
  if (!file.has_filename()) return std::nullopt;
  std::string name = file.filename().string();
  if (name == "." || name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  // Only the last extension goes: "a.b.jsonl" gives "a.b". A name whose only dot comes first, such
  // as ".jsonl", stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return utf8_lossy(name);
}

std::uint64_t file_mtime_seconds(const std::filesystem::path& file) {
  struct stat st {};
  // A failed stat and a time before 1970 both give 0.
  if (::stat(file.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

std::uint64_t summary_sort_time(const LatestTime& tracker, const std::filesystem::path& file) {
  // Zero seconds stands for no time found, so the file's modification time is used.
  return tracker.seconds != 0 ? tracker.seconds : file_mtime_seconds(file);
}

// Takes the findings by value and moves their strings into the summary.
TranscriptSummary make_summary(ReaderFindings found, std::string source, const std::filesystem::path& file) {
  TranscriptSummary summary;
  summary.sort_time = summary_sort_time(found.latest, file);
  summary.id = std::move(found.id);
  summary.title = std::move(found.title);
  summary.updated_at = std::move(found.latest.text);
  summary.message_count = found.messages;
  summary.source = std::move(source);
  summary.cwd = std::move(found.cwd);
  summary.file = utf8_lossy(file.string());
  return summary;
}

// The pointer leads into `object` and lasts no longer than it; a missing member and one that is
// not a string both give null.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v ? v->if_string() : nullptr;
}

}  // namespace orvex::provider_sessions
