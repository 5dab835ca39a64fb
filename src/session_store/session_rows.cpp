/*
 * Turns rows of the session queries into list summaries or a whole stored conversation. Columns
 * are addressed by number, so the numbers must change together with the column lists in
 * session_rows.h. The list readers share columns 0 to 9 and part ways after that, which means the
 * same number can hold a different column in another reader. A whole conversation has its own
 * layout and also needs the connection, to look up its lead.
 */
#include "session_store/session_rows.h"

#include "session_store/orchestration.h"

// Each reader takes its columns in a fixed order, so that a row with several
// unreadable columns always reports the same one.
namespace orvex::session_store {

namespace {

// Makes stored empty text count as absent, so callers have one case to test.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Any number but 0 is true, so a stored 2 reads as set.
Result<bool> flag(const sqlite::Statement& row, int index) { return TRY(row.integer(index)) != 0; }

// SQL NULL reaches parse_json_column as an empty optional, not as text.
Result<std::optional<Json>> json_column(const sqlite::Statement& row, int index) {
  return parse_json_column(TRY(row.optional_text(index)));
}

// cwd, harness, model, runtime_mode, title, provider_session_id, created_at,
// updated_at: columns 1 to 8 of every list.
Status read_list_texts(const sqlite::Statement& row, SessionSummary& s) {
  // Column 0, the id, is left to the callers, which read it just before calling this.
  s.cwd = TRY(row.text(1));
  s.harness = TRY(row.text(2));
  s.model = TRY(row.text(3));
  s.runtime_mode = TRY(row.text(4));
  s.title = TRY(row.text(5));
  s.provider_session_id = TRY(row.optional_text(6));
  s.created_at = TRY(row.integer(7));
  s.updated_at = TRY(row.integer(8));
  return ok_status();
}

}  // namespace

// `git` describes the listed folder, so its repo goes on each row and its branch fills in where a
// row has none.
Result<SessionSummary> read_project_session_row(const sqlite::Statement& row, const GitFacts& git) {
  SessionSummary s;
  auto stored_branch = non_empty(TRY(row.optional_text(9)));
  s.archived = TRY(flag(row, 10));
  s.pinned = TRY(flag(row, 11));
  s.linked_work_item = TRY(json_column(row, 12));
  s.sidebar_hidden = TRY(flag(row, 18));
  s.id = TRY(row.text(0));
  s.orchestration = TRY(json_column(row, 13));
  TRY_STATUS(read_list_texts(row, s));
  // A stored `feature` is kept, and empty or absent text falls back to the folder's current
  // branch. Once the worktree is removed the branch stays unset, even when one is stored.
  if (!TRY(flag(row, 15))) s.branch = stored_branch ? stored_branch : git.branch;
  s.worktree_cwd = TRY(row.optional_text(14));
  s.worktree_removed = TRY(flag(row, 15));
  s.repo = git.repo;
  s.draft = TRY(flag(row, 16));
  s.automation_id = non_empty(TRY(row.optional_text(17)));
  s.provider_account_id = non_empty(TRY(row.optional_text(19)));
  return s;
}

// Takes no GitFacts, since linked conversations can come from many folders. The branch is the
// stored one, and it is kept even when the worktree is removed.
Result<SessionSummary> read_linked_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  s.archived = TRY(flag(row, 10));
  s.pinned = TRY(flag(row, 11));
  s.sidebar_hidden = TRY(flag(row, 18));
  s.id = TRY(row.text(0));
  s.orchestration = TRY(json_column(row, 13));
  TRY_STATUS(read_list_texts(row, s));
  s.branch = non_empty(TRY(row.optional_text(9)));
  s.worktree_cwd = TRY(row.optional_text(14));
  s.worktree_removed = TRY(flag(row, 15));
  s.draft = TRY(flag(row, 16));
  s.linked_work_item = TRY(json_column(row, 12));
  s.automation_id = non_empty(TRY(row.optional_text(17)));
  return s;
}

Result<SessionSummary> read_scratch_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  s.id = TRY(row.text(0));
  TRY_STATUS(read_list_texts(row, s));
  s.branch = non_empty(TRY(row.optional_text(9)));
  s.archived = TRY(flag(row, 10));
  s.pinned = TRY(flag(row, 11));
  // From here the numbers differ from the project list: 12 is `is_draft`, not the linked work
  // item.
  s.draft = TRY(flag(row, 12));
  s.automation_id = non_empty(TRY(row.optional_text(13)));
  s.sidebar_hidden = TRY(flag(row, 14));
  return s;
}

Result<SessionSummary> read_sidechat_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  // Sidechat text that cannot be read leaves the field unset and the row in the list.
  // `source_context` is dropped from summaries; read_stored_session_row keeps it.
  if (auto text = TRY(row.optional_text(18))) {
    if (auto sidechat = records::read_stored_sidechat(*text)) {
      sidechat->source_context.reset();
      s.sidechat = std::move(sidechat);
    }
  }
  s.id = TRY(row.text(0));
  TRY_STATUS(read_list_texts(row, s));
  s.branch = non_empty(TRY(row.optional_text(9)));
  s.archived = TRY(flag(row, 13));
  s.pinned = TRY(flag(row, 14));
  s.draft = TRY(flag(row, 15));
  s.automation_id = non_empty(TRY(row.optional_text(16)));
  s.sidebar_hidden = TRY(flag(row, 17));
  s.worktree_cwd = TRY(row.optional_text(10));
  s.worktree_removed = TRY(flag(row, 11));
  s.linked_work_item = TRY(json_column(row, 12));
  return s;
}

Result<StoredSession> read_stored_session_row(sqlite::Connection& conn, const sqlite::Statement& row) {
  StoredSession s;
  // Views into the current row, not copies, so both are parsed before the statement can move on.
  std::string_view settings_text = TRY(row.text_view(4));
  std::string_view blocks_text = TRY(row.text_view(8));
  {
    auto parsed = parse_json_value(settings_text);
    // Settings or blocks that do not parse fail the whole conversation, with the column number in
    // the error.
    if (!parsed.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 4, parsed.error()));
    s.model_settings = std::move(parsed).value();
  }
  {
    auto parsed = parse_json_value(blocks_text);
    if (!parsed.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 8, parsed.error()));
    s.blocks = std::move(parsed).value();
  }
  // A stored `[]`, or JSON that is not an array, counts as no queue.
  if (auto queue = TRY(json_column(row, 16)); queue && queue->is_array() && !queue->as_array().empty()) {
    s.queued_messages = std::move(queue);
  }
  // Read even without a queue, so an unreadable column still fails the row, but kept only when
  // there are queued messages.
  auto queue_status = TRY(row.optional_text(17));
  if (s.queued_messages) s.queue_status = std::move(queue_status);
  s.sidebar_hidden = TRY(flag(row, 22));
  s.id = TRY(row.text(0));
  // Needs `s.id`, so it follows that read. It stays empty for a conversation that is nobody's
  // worker.
  s.orchestration_lead_id = TRY(orchestration_lead_of_worker(conn, s.id));
  s.cwd = TRY(row.text(1));
  s.harness = TRY(row.text(2));
  s.model = TRY(row.text(3));
  s.runtime_mode = TRY(row.text(5));
  s.title = TRY(row.text(6));
  s.provider_session_id = TRY(row.optional_text(7));
  s.context_used = TRY(row.optional_integer(11));
  s.context_window = TRY(row.optional_integer(12));
  // Given as stored: empty text stays empty, with neither the clean-up nor the git fallback of the
  // project list.
  s.branch = TRY(row.optional_text(13));
  s.worktree_cwd = TRY(row.optional_text(14));
  s.worktree_removed = TRY(flag(row, 19));
  s.linked_work_item = TRY(json_column(row, 15));
  s.provider_account_id = TRY(row.optional_text(18));
  s.draft = TRY(flag(row, 20));
  s.automation_id = non_empty(TRY(row.optional_text(21)));
  if (auto text = TRY(row.optional_text(23))) s.sidechat = records::read_stored_sidechat(*text);
  s.created_at = TRY(row.integer(9));
  s.updated_at = TRY(row.integer(10));
  return s;
}

}  // namespace orvex::session_store
