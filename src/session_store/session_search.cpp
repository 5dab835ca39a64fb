// Finding conversations by what was said in them, and the folder variants
// under which a project's sessions may be stored.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/sqlite_like.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "orvo_transcript/orvo_transcript_queries.h"
#include "session_store/session_store.h"

namespace orvex::session_store {

namespace {

constexpr size_t kSearchHitsPerKind = 40;
constexpr int64_t kSearchSessionLimit = 400;
constexpr int64_t kSearchBlocksMaxBytes = 8388608;
constexpr size_t kSearchPatternMaxChars = 200;
constexpr size_t kSearchPreviewContext = 42;
constexpr size_t kSearchPreviewMaxChars = 84;
constexpr int kSearchProgressInterval = 1000;

// --- the table of running searches --------------------------------------------------

using Counter = std::shared_ptr<std::atomic<uint64_t>>;
using Registry = std::map<std::string, Counter>;

BreakableLock<Registry>& search_registry() {
  static BreakableLock<Registry> registry("session search registry is locked", Registry());
  return registry;
}

struct SearchRun {
  std::string owner;
  Counter counter;
  uint64_t generation = 0;
  bool stale() const { return counter->load() != generation; }
};

std::optional<SearchRun> register_search(const std::string& owner) {
  if (owner.empty()) return std::nullopt;
  auto guard = search_registry().lock();
  if (!guard.ok()) return std::nullopt;
  Registry& table = **guard;
  Counter& counter = table[owner];
  if (!counter) counter = std::make_shared<std::atomic<uint64_t>>(0);
  uint64_t generation = counter->fetch_add(1) + 1;
  return SearchRun{owner, counter, generation};
}

void end_search(const SearchRun& run) {
  auto guard = search_registry().lock();
  if (!guard.ok()) return;
  Registry& table = **guard;
  auto it = table.find(run.owner);
  if (it != table.end() && it->second == run.counter && run.counter->load() == run.generation) table.erase(it);
}

// --- matching and previews -------------------------------------------------------------

size_t utf8_char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) n += is_char_boundary(s, i) ? 1 : 0;
  return n;
}

std::string build_preview(std::string_view text, const std::string& needle) {
  std::string compact = collapse_whitespace(text);
  std::string lowered = unicode_lower(compact);
  size_t p = lowered.find(needle);
  if (p == std::string::npos) {
    if (utf8_char_count(compact) <= kSearchPreviewMaxChars) return compact;
    return first_chars(compact, kSearchPreviewMaxChars) + "\u2026";
  }
  const size_t len = compact.size();
  size_t start = p > kSearchPreviewContext ? p - kSearchPreviewContext : 0;
  if (start >= len) {
    start = len;
  } else {
    while (start > 0 && !is_char_boundary(compact, start)) --start;
  }
  size_t end = p + needle.size() + kSearchPreviewContext;
  if (end < len) {
    while (end < len && !is_char_boundary(compact, end)) ++end;
  } else {
    end = len;
  }
  std::string preview(trim_unicode_space(std::string_view(compact).substr(start, end - start)));
  if (start > 0) preview = "\u2026" + preview;
  if (end < len) preview += "\u2026";
  return preview;
}

bool searched_role(const std::string& role) {
  return role == "assistant" || role == "user" || role == "tool" || role == "plan" || role == "tasks" ||
         role == "image";
}

// The block's first text that holds the needle, as a hit.
std::optional<SessionSearchHit> match_block(const Json& block, const std::string& needle) {
  const std::string* role = text_member(block, "role");
  const std::string* id = text_member(block, "id");
  if (!role || !id || !searched_role(*role)) return std::nullopt;
  std::vector<const std::string*> texts;
  texts.push_back(text_member(block, "text"));
  const Json* image = member(block, "image");
  const Json* tool = member(block, "tool");
  const Json* preview = tool ? member(*tool, "preview") : nullptr;
  if (image) {
    texts.push_back(text_member(*image, "name"));
    texts.push_back(text_member(*image, "alt"));
  }
  if (tool) {
    texts.push_back(text_member(*tool, "title"));
    texts.push_back(text_member(*tool, "detail"));
  }
  if (preview) {
    for (const char* key : {"query", "path", "output", "title"}) texts.push_back(text_member(*preview, key));
  }
  for (const std::string* text : texts) {
    if (!text) continue;
    std::string_view trimmed = trim_unicode_space(*text);
    if (trimmed.empty()) continue;
    if (!unicode_lower_contains(trimmed, needle)) continue;
    SessionSearchHit hit;
    hit.kind = "message";
    hit.block_id = *id;
    hit.role = *role;
    hit.preview = build_preview(trimmed, needle);
    return hit;
  }
  return std::nullopt;
}

// The message hits of a transcript's blocks, at most `limit`, without the
// session's own fields.
std::vector<SessionSearchHit> block_hits(const Json& blocks, const std::string& needle, size_t limit) {
  std::vector<SessionSearchHit> hits;
  if (!blocks.is_array()) return hits;
  for (const auto& block : blocks.as_array()) {
    auto hit = match_block(block, needle);
    if (!hit) continue;
    hits.push_back(std::move(*hit));
    if (hits.size() >= limit) break;
  }
  return hits;
}

// The same for a stored `blocks_json`; a value that does not parse has none.
std::vector<SessionSearchHit> transcript_hits(std::string_view text, const std::string& needle, size_t limit) {
  // The reader refuses invalid UTF-8, so only a text that fails is read again
  // with its invalid sequences replaced.
  auto parsed = parse_json_value(text);
  if (!parsed.ok()) parsed = parse_json_value(utf8_lossy(text));
  if (!parsed.ok()) return {};
  return block_hits(parsed.value(), needle, limit);
}

// One candidate row past the prefilter whose message hits are still to be
// counted, kept in the rows' order.
struct MatchedRow {
  SessionSearchHit base;
  bool title_matched = false;
  bool conversations_full = false;  // the title hits were full once this row's was counted
  bool over_cap = false;            // blocks over the cap, read as NULL
  std::string blocks;               // the transcript to read, owned by the row
  std::vector<SessionSearchHit> hits;
  bool done = false;                // hits are ready; guarded by the scanners' mutex
};

// A few threads that parse matched transcripts and find their hits while the
// reader goes on through the rows. Rows come back in the order they were
// queued; at most `capacity()` are held at once, so memory stays bounded.
class TranscriptScanners {
 public:
  explicit TranscriptScanners(const std::string& needle)
      : needle_(needle), threads_max_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 6)) {}
  ~TranscriptScanners() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  TranscriptScanners(const TranscriptScanners&) = delete;
  TranscriptScanners& operator=(const TranscriptScanners&) = delete;

  size_t capacity() const { return threads_max_ + 2; }
  size_t held() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

  // Queues a row; one that is done already is only kept in order.
  void push(std::shared_ptr<MatchedRow> row) {
    std::unique_lock lock(mutex_);
    order_.push_back(row);
    if (row->done) return;
    if (threads_.size() < threads_max_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
      }
    }
    if (threads_.empty()) {  // no thread could start: the row is read here
      lock.unlock();
      auto hits = transcript_hits(row->blocks, needle_, kSearchHitsPerKind);
      lock.lock();
      row->hits = std::move(hits);
      row->done = true;
      return;
    }
    queue_.push_back(std::move(row));
    work_ready_.notify_one();
  }

  // The oldest row held, taken out once it is done: waited for when `wait`,
  // otherwise null while it is still being read. With `unread`, it is taken
  // as it is, read or not (its hits are not wanted), and no longer read.
  // Null when none is held. `done` tells whether its reading had ended.
  std::shared_ptr<MatchedRow> pop(bool wait, bool unread, bool& done) {
    std::unique_lock lock(mutex_);
    if (order_.empty()) return nullptr;
    if (unread) {
      auto queued = std::find(queue_.begin(), queue_.end(), order_.front());
      if (queued != queue_.end()) queue_.erase(queued);
    } else if (wait) {
      finished_.wait(lock, [&] { return order_.front()->done; });
    } else if (!order_.front()->done) {
      return nullptr;
    }
    auto row = std::move(order_.front());
    order_.pop_front();
    done = row->done;
    return row;
  }

  // Drops every row held (the ones being read finish unseen).
  void clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    queue_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto row = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      auto hits = transcript_hits(row->blocks, needle_, kSearchHitsPerKind);
      lock.lock();
      row->hits = std::move(hits);
      row->done = true;
      finished_.notify_all();
    }
  }

  const std::string& needle_;
  const size_t threads_max_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<MatchedRow>> order_;
  std::deque<std::shared_ptr<MatchedRow>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// Transcript buffers kept from one search to the next, so that the copies out
// of the database land in memory already mapped rather than in fresh pages.
class SpareBuffers {
 public:
  static SpareBuffers& shared() {
    static SpareBuffers pool;
    return pool;
  }
  std::string take() {
    std::lock_guard lock(mutex_);
    if (buffers_.empty()) return {};
    std::string buffer = std::move(buffers_.back());
    buffers_.pop_back();
    kept_bytes_ -= buffer.capacity();
    return buffer;
  }
  void give(std::string buffer) {
    std::lock_guard lock(mutex_);
    if (buffer.capacity() == 0 || kept_bytes_ + buffer.capacity() > kKeptBytesMax) return;
    kept_bytes_ += buffer.capacity();
    buffers_.push_back(std::move(buffer));
  }

 private:
  static constexpr size_t kKeptBytesMax = 32u << 20;
  std::mutex mutex_;
  std::vector<std::string> buffers_;
  size_t kept_bytes_ = 0;
};

std::string like_pattern(std::string_view q) {
  std::string head = first_chars(q, kSearchPatternMaxChars);
  std::string pattern = "%";
  for (char c : head) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

int progress_check(void* data) {
  const auto* run = static_cast<const SearchRun*>(data);
  return run->stale() ? 1 : 0;
}

struct ProgressHandler {
  sqlite3* db;
  ProgressHandler(sqlite3* d, const SearchRun* run) : db(run ? d : nullptr) {
    if (db) sqlite3_progress_handler(db, kSearchProgressInterval, progress_check, const_cast<SearchRun*>(run));
  }
  ~ProgressHandler() {
    if (db) sqlite3_progress_handler(db, 0, nullptr, nullptr);
  }
};

// A statement prepared on first use and run again with new values, for the
// per-row look-ups of one search.
class ReusedStatement {
 public:
  ReusedStatement(sqlite::Connection& conn, const char* sql) : conn_(conn), sql_(sql) {}
  // Binds the values from ?1 and fetches the first row: true when there is one.
  template <class... Args>
  Result<bool> first_row(const Args&... args) {
    if (!stmt_.handle()) stmt_ = TRY(conn_.prepare(sql_));
    TRY_STATUS(stmt_.reset());
    TRY_STATUS(stmt_.bind_all(args...));
    return stmt_.step();
  }
  const sqlite::Statement& row() const { return stmt_; }

 private:
  sqlite::Connection& conn_;
  const char* sql_;
  sqlite::Statement stmt_;
};

// A session's `blocks_json`, read by rowid through SQLite's incremental blob
// access: its size is known before any of it is read, so a value over the cap
// is never copied, and a value under it is copied once, into a buffer kept
// across rows. A value that is not text or blob (never written by the store)
// is read through a statement instead.
class BlocksReader {
 public:
  explicit BlocksReader(sqlite::Connection& conn)
      : conn_(conn),
        fallback_(conn, "SELECT CASE WHEN octet_length(blocks_json) <= ?2 THEN blocks_json ELSE NULL END "
                        "FROM sessions WHERE rowid = ?1") {}
  ~BlocksReader() {
    if (blob_) sqlite3_blob_close(blob_);
  }
  BlocksReader(const BlocksReader&) = delete;
  BlocksReader& operator=(const BlocksReader&) = delete;

  // The value's bytes, or none when it is NULL or longer than `max` bytes
  // (what "CASE WHEN octet_length(blocks_json) <= max THEN blocks_json ELSE
  // NULL END" gives). Valid until the next read.
  Result<std::optional<std::string_view>> read(int64_t rowid, int64_t max) {
    if (!open_blob(rowid)) {
      if (!TRY(fallback_.first_row(rowid, max)) || fallback_.row().is_null(0)) return std::optional<std::string_view>();
      buffer_.assign(fallback_.row().raw_text(0));
      return std::optional<std::string_view>(std::string_view(buffer_));
    }
    const int64_t size = sqlite3_blob_bytes(blob_);
    if (size > max) return std::optional<std::string_view>();
    if (buffer_.size() < static_cast<size_t>(size)) buffer_.resize(static_cast<size_t>(size));
    if (sqlite3_blob_read(blob_, buffer_.data(), static_cast<int>(size), 0) != SQLITE_OK) {
      return make_error(conn_.error_message());
    }
    return std::optional<std::string_view>(std::string_view(buffer_.data(), static_cast<size_t>(size)));
  }

  // The same into `out`, resized to the value: false when it is NULL or longer
  // than `max` bytes.
  Result<bool> read_into(int64_t rowid, int64_t max, std::string& out) {
    if (!open_blob(rowid)) {
      auto value = TRY(read(rowid, max));
      if (!value) return false;
      out.assign(*value);
      return true;
    }
    const int64_t size = sqlite3_blob_bytes(blob_);
    if (size > max) return false;
    out.resize(static_cast<size_t>(size));
    if (sqlite3_blob_read(blob_, out.data(), static_cast<int>(size), 0) != SQLITE_OK) {
      return make_error(conn_.error_message());
    }
    return true;
  }

  // Whether the value holds `literal` (ASCII letters of the value folded), or
  // none when it is NULL or longer than `max` bytes. The value is read in
  // pieces small enough to stay in the processor's cache while they are
  // searched; consecutive pieces overlap by the literal's length less one.
  Result<std::optional<bool>> holds(int64_t rowid, int64_t max, std::string_view literal) {
    if (!open_blob(rowid)) {
      auto value = TRY(read(rowid, max));
      if (!value) return std::optional<bool>();
      return std::optional<bool>(ascii_folded_contains(*value, literal));
    }
    const int64_t size = sqlite3_blob_bytes(blob_);
    if (size > max) return std::optional<bool>();
    const size_t keep = literal.empty() ? 0 : literal.size() - 1;
    if (piece_.size() < kPieceBytes + keep) piece_.resize(kPieceBytes + keep);
    size_t carried = 0;
    for (int64_t offset = 0; offset < size;) {
      const int n = static_cast<int>(std::min<int64_t>(kPieceBytes, size - offset));
      if (sqlite3_blob_read(blob_, piece_.data() + carried, n, static_cast<int>(offset)) != SQLITE_OK) {
        return make_error(conn_.error_message());
      }
      const size_t filled = carried + static_cast<size_t>(n);
      if (ascii_folded_contains(std::string_view(piece_.data(), filled), literal)) return std::optional<bool>(true);
      carried = std::min(keep, filled);
      std::memmove(piece_.data(), piece_.data() + filled - carried, carried);
      offset += n;
    }
    return std::optional<bool>(literal.empty());
  }

 private:
  static constexpr int64_t kPieceBytes = 64 * 1024;

  // Points the blob handle at the row's value; false (and no handle) when it
  // cannot be read that way.
  bool open_blob(int64_t rowid) {
    int rc = blob_ ? sqlite3_blob_reopen(blob_, rowid)
                   : sqlite3_blob_open(conn_.handle(), "main", "sessions", "blocks_json", rowid, 0, &blob_);
    if (rc == SQLITE_OK) return true;
    if (blob_) sqlite3_blob_close(blob_);
    blob_ = nullptr;
    return false;
  }

  sqlite::Connection& conn_;
  sqlite3_blob* blob_ = nullptr;
  ReusedStatement fallback_;
  std::string buffer_;
  std::string piece_;
};

// The search's candidates are the sessions whose lower-cased title, whose
// blocks (when at most 8 MiB) or one of whose orvo blocks match the LIKE
// pattern. The statement gives every session the other conditions allow, in
// the search's order, and the pattern is tested here on the values as SQLite
// holds them: the blocks are read once per row rather than once for each
// place a statement would name them.
Result<SessionSearchResult> session_search_query(sqlite::Connection& conn, const SessionSearchOptions& options,
                                                 const SearchRun* run, bool normalised) {
  SessionSearchResult empty;
  std::string_view q = trim_unicode_space(options.query);
  if (q.empty()) return empty;
  const std::string needle = unicode_lower(q);
  const std::string pattern = like_pattern(q);
  // The pattern is always a "%text%" one: its text is searched for directly.
  const std::optional<std::string> literal = sqlite::like_contains_literal(pattern, '\\');
  std::vector<std::string> variants;
  if (options.cwd && !trim_unicode_space(*options.cwd).empty()) variants = project_cwd_variants(*options.cwd);
  const bool filtered = !variants.empty();

  std::string sql = "SELECT id, cwd, harness, title, updated_at, rowid FROM sessions";
  if (!filtered) sql += " INDEXED BY sessions_cwd_cover_idx";
  sql +=
      " WHERE id NOT IN (SELECT id FROM sessions WHERE inbox_ask IS NOT NULL)"
      " AND has_user_message = 1";
  if (!options.include_archived) sql += " AND archived = 0";
  if (filtered && !normalised) {
    sql += " AND cwd IN (";
    for (size_t i = 0; i < variants.size(); ++i) {
      if (i) sql += ", ";
      sql += "?" + std::to_string(i + 1);
    }
    sql += ")";
  } else if (filtered) {
    // Rows stored with the other separator, compared exactly (paths are
    // case-sensitive here).
    sql += " AND REPLACE(cwd, '\\', '/') = ?1";
  }
  sql += " ORDER BY updated_at DESC, id ASC";

  auto stmt = TRY(conn.prepare(sql));
  if (filtered && !normalised) {
    for (size_t i = 0; i < variants.size(); ++i) TRY_STATUS(stmt.bind(static_cast<int>(i + 1), variants[i]));
  } else if (filtered) {
    TRY_STATUS(stmt.bind(1, variants.front()));
  }

  BlocksReader blocks_reader(conn);
  // Whether an orvo transcript block of the session holds the pattern.
  ReusedStatement orvo_probe(conn,
                             "SELECT 1 FROM orvo_blocks WHERE orvo_blocks.session_id = ?1 "
                             "AND search_text LIKE LOWER(?2) ESCAPE '\\' LIMIT 1");
  std::vector<SessionSearchHit> conversations, messages;
  bool truncated = false;
  int64_t examined = 0;
  bool any_row = false;
  bool rows_ran_out = false;
  // Message hits are counted in the rows' order, as each row's transcript is
  // read on the scanners. While rows are held there, how many message hits the
  // earlier rows give is not known yet, so a row is queued as though there was
  // room; when its turn comes with the hits full, it counts for what it is.
  TranscriptScanners scanners(needle);
  SpareBuffers& spare_buffers = SpareBuffers::shared();
  bool stopped = false;  // a held row ended the search
  // A row's hits counted; true when the search ends at that row.
  auto count_row = [&](MatchedRow& row) {
    if (messages.size() >= kSearchHitsPerKind) {
      if (!row.title_matched && row.conversations_full) {
        truncated = true;
        return true;
      }
      return false;
    }
    if (row.over_cap) {
      truncated = true;
      return false;
    }
    for (auto& hit : row.hits) {
      hit.session_id = row.base.session_id;
      hit.cwd = row.base.cwd;
      hit.harness = row.base.harness;
      hit.title = row.base.title;
      hit.updated_at = row.base.updated_at;
      messages.push_back(std::move(hit));
      if (messages.size() >= kSearchHitsPerKind) {
        truncated = true;
        break;
      }
    }
    return false;
  };
  // Counts the held rows that are done (all of them when `wait`), oldest first.
  // Counts the oldest held row (null when none is held or, unless `wait`, it
  // is still being read), keeping its buffer for a later row. Once the message
  // hits are full, a held row's own hits no longer count, so it is not waited for.
  auto count_oldest = [&](bool wait) {
    bool done = false;
    auto row = scanners.pop(wait, messages.size() >= kSearchHitsPerKind, done);
    if (!row) return false;
    stopped = count_row(*row);
    if (done) spare_buffers.give(std::move(row->blocks));
    return true;
  };
  // Counts the held rows that are done (all of them when `wait`), oldest first.
  auto count_held = [&](bool wait) {
    while (!stopped && count_oldest(wait)) {
    }
    if (stopped) scanners.clear();
  };
  auto result_of = [&]() {
    SessionSearchResult result;
    result.hits = std::move(conversations);
    for (auto& hit : messages) result.hits.push_back(std::move(hit));
    result.truncated = truncated || result.hits.size() - messages.size() >= kSearchHitsPerKind;
    return result;
  };
  {
    ProgressHandler progress(conn.handle(), run);
    // A failure at a row the search would have reached: the held rows are
    // counted first, since one of them may end the search before it. A failure
    // while the run is stale (an interrupt) answers no hits.
    auto failed = [&](Error error) -> Result<SessionSearchResult> {
      count_held(true);
      if (run && run->stale()) return empty;
      if (stopped) return result_of();
      return error;
    };
    while (true) {
      if (run && run->stale()) return empty;
      count_held(false);
      if (stopped) break;
      auto fetched = stmt.step();
      if (!fetched.ok()) return failed(std::move(fetched).take_error());
      if (!*fetched) {
        rows_ran_out = true;
        break;
      }
      // The prefilter, in the order of the statement's OR.
      const int64_t rowid = stmt.raw_integer(5);
      std::optional<std::optional<std::string_view>> capped;  // read once, when needed
      bool candidate = sqlite::like_match(pattern, stmt.raw_text(3), '\\');
      if (!candidate && literal) {
        auto held = blocks_reader.holds(rowid, kSearchBlocksMaxBytes, *literal);
        if (!held.ok()) return failed(std::move(held).take_error());
        if (!*held) capped = std::optional<std::string_view>();  // over the cap: read as NULL
        candidate = *held && **held;
      } else if (!candidate) {
        auto read = blocks_reader.read(rowid, kSearchBlocksMaxBytes);
        if (!read.ok()) return failed(std::move(read).take_error());
        capped = *read;
        candidate = *capped && sqlite::like_match(pattern, **capped, '\\');
      }
      if (!candidate) {
        auto probed = orvo_probe.first_row(stmt.raw_text(0), pattern);
        if (!probed.ok()) return failed(std::move(probed).take_error());
        candidate = *probed;
      }
      if (!candidate) continue;
      any_row = true;
      if (examined >= kSearchSessionLimit) {
        truncated = true;
        break;
      }
      ++examined;
      auto row = std::make_shared<MatchedRow>();
      SessionSearchHit& base = row->base;
      auto id = stmt.text(0), cwd = stmt.text(1), harness = stmt.text(2), title = stmt.text(3);
      auto updated_at = stmt.integer(4);
      for (auto* text : {&id, &cwd, &harness, &title}) {
        if (!text->ok()) return failed(std::move(*text).take_error());
      }
      if (!updated_at.ok()) return failed(std::move(updated_at).take_error());
      base.session_id = std::move(id).value();
      base.cwd = std::move(cwd).value();
      base.harness = std::move(harness).value();
      base.title = std::move(title).value();
      base.updated_at = updated_at.value();

      if (conversations.size() < kSearchHitsPerKind && unicode_lower_contains(base.title, needle)) {
        SessionSearchHit hit = base;
        hit.kind = "conversation";
        conversations.push_back(std::move(hit));
        row->title_matched = true;
      }
      row->conversations_full = conversations.size() >= kSearchHitsPerKind;
      // The message hits only grow, so once they are full they are full for
      // every later row, whatever the held rows give.
      if (messages.size() >= kSearchHitsPerKind) {
        count_held(false);
        if (stopped) break;
        stopped = count_row(*row);
        if (stopped) break;
        continue;
      }
      // Reads and look-ups that may fail, or whose answer depends on the hits
      // counted so far, wait for the held rows; the row is then seen again.
      auto settle = [&]() {
        count_held(true);
        return stopped || messages.size() >= kSearchHitsPerKind;
      };
      if (capped && !*capped) {
        row->over_cap = true;
      } else {
        row->blocks = spare_buffers.take();
        bool present = true;
        if (capped) {
          row->blocks.assign(**capped);
        } else {
          auto read = blocks_reader.read_into(rowid, kSearchBlocksMaxBytes, row->blocks);
          if (!read.ok()) {
            if (settle()) {
              if (!stopped) stopped = count_row(*row);
              if (stopped) break;
              continue;
            }
            return failed(std::move(read).take_error());
          }
          present = *read;
        }
        row->over_cap = !present;
      }
      if (!row->over_cap) {
        auto exists = orvo_transcript::orvo_transcript_exists_query(conn, base.session_id);
        if (!exists.ok() || *exists) {
          // An orvo transcript is searched on this connection for as many hits
          // as are still missing, so every held row is counted first.
          if (settle()) {
            if (!stopped) stopped = count_row(*row);
            if (stopped) break;
            continue;
          }
          if (!exists.ok()) return failed(std::move(exists).take_error());
          auto blocks = orvo_transcript::orvo_transcript_search_query(
              conn, base.session_id, needle, static_cast<int64_t>(kSearchHitsPerKind - messages.size()));
          if (!blocks.ok()) return failed(std::move(blocks).take_error());
          row->hits = block_hits(blocks.value(), needle, kSearchHitsPerKind);
          row->done = true;
          stopped = count_row(*row);
          if (stopped) break;
          continue;
        }
      } else {
        row->blocks.clear();
      }
      if (row->over_cap) row->done = true;
      if (scanners.held() >= scanners.capacity()) {
        count_oldest(true);
        if (stopped) break;
      }
      scanners.push(std::move(row));
    }
    count_held(true);
    if (run && run->stale()) return empty;
  }
  if (rows_ran_out && !any_row && filtered && !normalised) {
    return session_search_query(conn, options, run, true);
  }
  return result_of();
}

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<std::string> project_cwd_variants(std::string_view folder) {
  std::string_view trimmed = trim_unicode_space(folder);
  std::vector<std::string> out;
  if (trimmed.empty()) return out;
  bool drive_root = trimmed.size() >= 2 && trimmed.size() <= 3 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':' &&
                    (trimmed.size() == 2 || is_sep(trimmed[2]));
  std::string shortened(trimmed);
  if (!drive_root) {
    while (!shortened.empty() && is_sep(shortened.back())) shortened.pop_back();
  }
  std::string forward = shortened, back = shortened;
  for (auto& c : forward) if (c == '\\') c = '/';
  for (auto& c : back) if (c == '/') c = '\\';
  out.push_back(forward);
  if (back != forward) out.push_back(back);
  if (shortened.size() > 1 && trimmed.size() >= 2 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':') {
    char letter = trimmed[0];
    char other = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A')
                                                  : static_cast<char>(letter - 'A' + 'a');
    for (const auto& form : {forward, back}) {
      std::string variant = std::string(1, other) + form.substr(1);
      bool present = false;
      for (const auto& v : out) present |= v == variant;
      if (!present) out.push_back(variant);
    }
  }
  return out;
}

Result<SessionSearchResult> SessionStore::search(const SessionSearchOptions& options) {
  auto run = register_search(options.search_owner);
  const SearchRun* run_ptr = run ? &*run : nullptr;
  auto result = with_search_reader(
      [&](sqlite::Connection& conn) { return session_search_query(conn, options, run_ptr, false); });
  if (run) end_search(*run);
  if (!result.ok()) return result;
  if (run && run->stale()) return SessionSearchResult{};
  return result;
}

void cancel_session_search_run(const std::string& owner) {
  if (owner.empty()) return;
  auto guard = search_registry().lock();
  if (!guard.ok()) return;
  Registry& table = **guard;
  auto it = table.find(owner);
  if (it == table.end()) return;
  Counter counter = it->second;
  table.erase(it);
  counter->fetch_add(1);
}

}  // namespace orvex::session_store
