#include "session_store/session_rows.h"

#include "session_store/orchestration.h"

namespace orvex::session_store {

namespace {

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// The leading columns every list shares: id, cwd, harness, model,
// runtime_mode, title, provider_session_id, created_at, updated_at, branch.
Status read_common(const sqlite::Statement& row, SessionSummary& s, std::optional<std::string>& stored_branch) {
  s.id = TRY(row.text(0));
  s.cwd = TRY(row.text(1));
  s.harness = TRY(row.text(2));
  s.model = TRY(row.text(3));
  s.runtime_mode = TRY(row.text(4));
  s.title = TRY(row.text(5));
  s.provider_session_id = TRY(row.optional_text(6));
  s.created_at = TRY(row.integer(7));
  s.updated_at = TRY(row.integer(8));
  stored_branch = non_empty(TRY(row.optional_text(9)));
  return ok_status();
}

// Project and linked rows: columns 10 to 18 of the project statement.
Result<std::optional<std::string>> read_listed(const sqlite::Statement& row, SessionSummary& s) {
  std::optional<std::string> stored_branch;
  TRY_STATUS(read_common(row, s, stored_branch));
  s.archived = TRY(row.integer(10)) != 0;
  s.pinned = TRY(row.integer(11)) != 0;
  s.linked_work_item = parse_json_column(TRY(row.optional_text(12)));
  s.orchestration = parse_json_column(TRY(row.optional_text(13)));
  s.worktree_cwd = TRY(row.optional_text(14));
  s.worktree_removed = TRY(row.integer(15)) != 0;
  s.draft = TRY(row.integer(16)) != 0;
  s.automation_id = non_empty(TRY(row.optional_text(17)));
  s.sidebar_hidden = TRY(row.integer(18)) != 0;
  return stored_branch;
}

}  // namespace

Result<SessionSummary> read_project_session_row(const sqlite::Statement& row, const GitFacts& git) {
  SessionSummary s;
  auto stored_branch = TRY(read_listed(row, s));
  s.provider_account_id = non_empty(TRY(row.optional_text(19)));
  if (!s.worktree_removed) s.branch = stored_branch ? stored_branch : git.branch;
  s.repo = git.repo;
  return s;
}

Result<SessionSummary> read_linked_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  s.branch = TRY(read_listed(row, s));
  return s;
}

Result<SessionSummary> read_scratch_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  TRY_STATUS(read_common(row, s, s.branch));
  s.archived = TRY(row.integer(10)) != 0;
  s.pinned = TRY(row.integer(11)) != 0;
  s.draft = TRY(row.integer(12)) != 0;
  s.automation_id = non_empty(TRY(row.optional_text(13)));
  s.sidebar_hidden = TRY(row.integer(14)) != 0;
  return s;
}

Result<SessionSummary> read_sidechat_session_row(const sqlite::Statement& row) {
  SessionSummary s;
  TRY_STATUS(read_common(row, s, s.branch));
  s.worktree_cwd = TRY(row.optional_text(10));
  s.worktree_removed = TRY(row.integer(11)) != 0;
  s.linked_work_item = parse_json_column(TRY(row.optional_text(12)));
  s.archived = TRY(row.integer(13)) != 0;
  s.pinned = TRY(row.integer(14)) != 0;
  s.draft = TRY(row.integer(15)) != 0;
  s.automation_id = non_empty(TRY(row.optional_text(16)));
  s.sidebar_hidden = TRY(row.integer(17)) != 0;
  if (auto meta = parse_json_column(TRY(row.optional_text(18)))) {
    if (auto sidechat = sidechat_meta_from_json(*meta)) {
      sidechat->source_context.reset();
      s.sidechat = std::move(sidechat);
    }
  }
  return s;
}

Result<StoredSession> read_stored_session_row(sqlite::Connection& conn, const sqlite::Statement& row) {
  StoredSession s;
  s.id = TRY(row.text(0));
  s.cwd = TRY(row.text(1));
  s.harness = TRY(row.text(2));
  s.model = TRY(row.text(3));
  {
    auto text = TRY(row.text(4));
    auto parsed = parse_json_value(text);
    if (!parsed.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 4, parsed.error()));
    s.model_settings = std::move(parsed).value();
  }
  s.runtime_mode = TRY(row.text(5));
  s.title = TRY(row.text(6));
  s.provider_session_id = TRY(row.optional_text(7));
  {
    if (row.column_type(8) != SQLITE_TEXT) TRY(row.text(8));
    auto parsed = parse_json_value(row.raw_text(8));
    if (!parsed.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 8, parsed.error()));
    s.blocks = std::move(parsed).value();
  }
  s.created_at = TRY(row.integer(9));
  s.updated_at = TRY(row.integer(10));
  s.context_used = TRY(row.optional_integer(11));
  s.context_window = TRY(row.optional_integer(12));
  s.branch = TRY(row.optional_text(13));
  s.worktree_cwd = TRY(row.optional_text(14));
  s.linked_work_item = parse_json_column(TRY(row.optional_text(15)));
  if (auto queue = parse_json_column(TRY(row.optional_text(16))); queue && queue->is_array() && !queue->empty()) {
    s.queued_messages = std::move(queue);
    s.queue_status = TRY(row.optional_text(17));
  }
  s.provider_account_id = TRY(row.optional_text(18));
  s.worktree_removed = TRY(row.integer(19)) != 0;
  s.draft = TRY(row.integer(20)) != 0;
  s.automation_id = TRY(row.optional_text(21));
  if (s.automation_id && s.automation_id->empty()) s.automation_id.reset();
  s.sidebar_hidden = TRY(row.integer(22)) != 0;
  if (auto meta = parse_json_column(TRY(row.optional_text(23)))) s.sidechat = sidechat_meta_from_json(*meta);
  s.orchestration_lead_id = TRY(orchestration_lead_of_worker(conn, s.id));
  return s;
}

}  // namespace orvex::session_store
