// The main database `orvex.db`: one writer and two read-only connections, each
// behind a lock of its own, and the session operations that run on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "attachment_storage/attachment_scan.h"
#include "common/breakable_lock.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sqlite.h"
#include "common/unicode.h"
#include "records/control_records.h"
#include "records/note_records.h"
#include "session_store/session_records.h"

namespace orvex::framework {
class EventEmitter;
class StateRegistry;
}  // namespace orvex::framework

namespace orvex::session_store {

inline constexpr const char* kDatabaseFileName = "orvex.db";
inline constexpr const char* kWriterLockedMessage = "Session store is locked";
inline constexpr const char* kReaderLockedMessage = "Session read store is locked";

// Milliseconds since the Unix epoch; 0 when the clock reads before it.
inline int64_t now_ms() { return static_cast<int64_t>(unix_now_ms()); }

// The id rule of the stores: at least one character, each an ASCII letter, an
// ASCII digit, "-" or "_".
bool is_store_id(std::string_view id);
// "Invalid {kind} id" unless `id` follows the rule.
Status check_store_id(std::string_view id, std::string_view kind);

// The value of an optional JSON text column: nothing for no text or text that
// is not one JSON value.
std::optional<Json> parse_json_column(const std::optional<std::string>& text);
std::optional<Json> parse_json_text(std::string_view text);

// Sets up a connection as every connection of the store is: the fast LIKE,
// and the `octet_length` function where this SQLite lacks it.
Status prepare_connection(sqlite::Connection& conn);

class SessionStore {
 public:
  using Slot = std::optional<sqlite::Connection>;
  using WriterGuard = BreakableLock<sqlite::Connection>::Guard;
  using ReaderGuard = BreakableLock<Slot>::Guard;

  // Opens `orvex.db` in the application-data folder, brings its schema up to
  // date and registers the store as managed state.
  static Status open(framework::StateRegistry& states);
  // The same on an explicit database file; gives the store.
  static Result<std::shared_ptr<SessionStore>> open_at(const std::filesystem::path& db_path);
  static Result<sqlite::Connection> open_reader(const std::filesystem::path& db_path);

  const std::filesystem::path& path() const { return path_; }
  // When this store was opened (Unix milliseconds).
  int64_t opened_at_ms() const { return opened_at_ms_; }
  // Whether the automation runs an earlier start left open have been dealt
  // with since the store was opened; read and set under the writer.
  bool& automation_runs_recovered(const WriterGuard&) { return automation_runs_recovered_; }

  // Exclusive use of the write connection, or "Session store is locked".
  Result<WriterGuard> lock_writer() { return writer_.lock(); }

  // Runs `query(connection)` on the general reader, falling back to the writer
  // (after releasing the reader's lock) when the reader slot is empty.
  template <class F>
  auto with_reader(F&& query) -> std::invoke_result_t<F, sqlite::Connection&> {
    return on_slot(reader_, false, query);
  }

  // Runs `query(connection)` on the search reader; with its slot empty, on the
  // writer while still holding the search reader's lock.
  template <class F>
  auto with_search_reader(F&& query) -> std::invoke_result_t<F, sqlite::Connection&> {
    return on_slot(search_reader_, true, query);
  }

  // Runs `body(connection)` with the writer taken.
  template <class F>
  auto with_writer(F&& body) -> std::invoke_result_t<F, sqlite::Connection&> {
    using R = std::invoke_result_t<F, sqlite::Connection&>;
    auto writer = lock_writer();
    if (!writer.ok()) return R(std::move(writer).take_error());
    return body(**writer);
  }

  // Direct access to the locks, for the broken-lock and empty-slot paths.
  BreakableLock<sqlite::Connection>& writer_lock() { return writer_; }
  BreakableLock<Slot>& reader_lock() { return reader_; }
  BreakableLock<Slot>& search_reader_lock() { return search_reader_; }

  // --- sessions ---------------------------------------------------------------
  Result<SessionSummary> upsert(SessionUpsert record);
  Result<std::optional<StoredSession>> get(const std::string& session_id);
  Result<std::optional<std::string>> tool_detail(const std::string& session_id, const std::string& block_id,
                                                 const std::optional<std::string>& step_id);
  Result<std::vector<SessionSummary>> list_by_project(const std::string& cwd);
  Result<std::vector<SessionSummary>> list_linked();
  Result<std::vector<SessionSummary>> list_scratch();
  Result<std::vector<SessionSummary>> list_sidechats();
  Result<SessionSearchResult> search(const SessionSearchOptions& options);

  Status set_pinned(const std::string& session_id, bool pinned);
  Status set_archived(const std::string& session_id, bool archived);
  Status set_linked_work_item(const std::string& session_id, const std::optional<Json>& linked_work_item);
  Status rebase_project(const std::string& from_cwd, const std::string& to_cwd);

  // Deletes the conversation and what the store keeps under its id; image files
  // are removed from the data folder's generated images after the commit, and
  // "orvex:reminders-changed" is emitted.
  Status delete_session(framework::EventEmitter* events, const std::filesystem::path& app_data_dir,
                        const std::string& session_id, std::vector<std::string> image_paths);

  Status set_in_flight(const std::vector<InFlightSession>& sessions);
  Result<std::vector<InFlightSession>> list_in_flight();
  Result<std::vector<InFlightSession>> take_in_flight();
  Result<std::optional<Json>> get_workspace_snapshot();
  Status set_workspace_snapshot(const Json& snapshot);

  // Waits for the writer and releases it at once.
  Status ping();

  // --- notes -------------------------------------------------------------------
  // Every note, listed by the note store on the general reader (the writer
  // when no reader is open).
  Result<std::vector<records::NoteRecord>> read_notes_list();

  // --- the attachment scan's rows on the general reader ---------------------------
  Result<std::vector<attachment_storage::AttachmentSessionRow>> read_attachment_sessions();

  // --- reads of the orvo transcript on the general reader -----------------------
  // The ids of the transcript's blocks whose search text holds the query.
  Result<std::vector<std::string>> read_orvo_session_find(const std::string& query, const std::string& session_id);
  // Whether the session has an orvo transcript.
  Result<bool> read_orvo_transcript_exists(const std::string& session_id);
  // One page of the transcript (see orvo_block_seq_query).
  Result<records::OrvoBlockPage> read_orvo_block_seq(const std::string& session_id, std::optional<int64_t> before,
                                                     const std::optional<std::string>& before_block_id,
                                                     const std::optional<std::string>& around_block_id);

  SessionStore(std::filesystem::path path, sqlite::Connection writer, Slot search_reader, Slot reader);

 private:
  template <class F>
  auto on_slot(BreakableLock<Slot>& lock, bool hold_during_fallback, F& query)
      -> std::invoke_result_t<F, sqlite::Connection&> {
    using R = std::invoke_result_t<F, sqlite::Connection&>;
    {
      auto guard = lock.lock();
      if (!guard.ok()) return R(std::move(guard).take_error());
      if (Slot& slot = **guard; slot.has_value()) return query(*slot);
      if (hold_during_fallback) return with_writer(query);
    }
    return with_writer(query);
  }

  std::filesystem::path path_;
  int64_t opened_at_ms_ = now_ms();
  bool automation_runs_recovered_ = false;
  BreakableLock<sqlite::Connection> writer_;
  BreakableLock<Slot> search_reader_;
  BreakableLock<Slot> reader_;
};

// Writes one session under the writer the caller holds and builds its summary.
struct GitFacts {
  std::optional<std::string> branch;
  std::optional<std::string> repo;
};
Result<SessionSummary> write_session(sqlite::Connection& conn, const SessionUpsert& record, const GitFacts& git);

// The git facts of a session folder ("~" expanded), from the process-wide cache.
GitFacts git_facts_of(const std::string& folder);

// Loads one stored session (blocks as stored, or "[]" without them); nothing
// when no row matches or the row is a legacy inbox ask.
Result<std::optional<StoredSession>> load_session(sqlite::Connection& conn, const std::string& session_id,
                                                  bool with_blocks);

// JSON helpers of the delete's rewrite of orchestration runs.
std::vector<std::string> collect_ids_for_session(const Json& tasks, const std::string& session_id);
size_t json_array_remove_session(Json& array, const std::string& session_id);
void json_array_remove_strings(Json& array, const std::vector<std::string>& texts);

// Makes the running search of `owner` stop early with no hits.
void cancel_session_search_run(const std::string& owner);

// The variants of a project folder under which a session may be stored.
std::vector<std::string> project_cwd_variants(std::string_view folder);

}  // namespace orvex::session_store
