// Saving one conversation: the checks of a record, and the write of its row
// with the summary the save answers.
#include <utility>

#include "artifacts/artifact_cards.h"
#include "common/home.h"
#include "common/text.h"
#include "git/git_info.h"
#include "session_store/orchestration.h"
#include "session_store/session_store.h"
#include "tool_detail/tool_detail.h"

namespace orvex::session_store {

namespace {

// Both limits count bytes, not characters: a title of 200 characters at three bytes each has 600
// bytes and is over the limit.
constexpr size_t kSidechatTitleMaxBytes = 512;
constexpr size_t kSidechatContextMaxBytes = 512000;

// An optional id-like member: empty passes (it is stored as NULL).
Status check_optional_id(const std::optional<std::string>& value, std::string_view kind) {
  if (!value || value->empty()) return ok_status();
  return check_store_id(*value, kind);
}

// Blank text becomes NULL in the row: "  main " is kept as "main", while "   " gives nothing.
std::optional<std::string> trimmed_or_null(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto trimmed = trim_unicode_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A block without a text role counts as not from the user and is no error.
bool is_user_block(const Json& block) {
  const std::string* role = text_member(block, "role");
  return role && *role == "user";
}

// Runs before the git lookup and before the writer is taken, so a bad record costs neither. It
// stops at the first failure, so the order of the checks decides which message the caller sees.
Status check_record(const SessionUpsert& r) {
  TRY_STATUS(check_store_id(r.id, "session"));
  if (trim_unicode_space(r.cwd).empty()) return make_error("cwd is required");
  TRY_STATUS(check_optional_id(r.provider_session_id, "provider session"));
  TRY_STATUS(check_optional_id(r.provider_account_id, "provider account"));
  TRY_STATUS(check_optional_id(r.automation_id, "automation"));
  if (r.sidechat) {
    TRY_STATUS(check_store_id(r.sidechat->source_session_id, "sidechat source session"));
    if (trim_unicode_space(r.sidechat->source_title).empty() || r.sidechat->source_title.size() > kSidechatTitleMaxBytes) {
      return make_error("Sidechat source title is required");
    }
    if (r.sidechat->source_context && r.sidechat->source_context->size() > kSidechatContextMaxBytes) {
      return make_error("Sidechat source context exceeds the size limit");
    }
  }
  if (!r.model_settings.is_object()) return make_error("modelSettings must be an object");
  // write_session calls as_array on the blocks without a check of its own and relies on this one.
  if (!r.blocks.is_array()) return make_error("blocks must be an array");
  return ok_status();
}

}  // namespace

// Reads the old row, settles the final values, writes them and builds the summary from the same
// values. The caller must hold a transaction around it: the old row must not change between the
// read and the write, and an early return after the insert has to be rolled back.
Result<SessionSummary> write_session(sqlite::Connection& conn, const SessionUpsert& r, const GitFacts& git) {
  const int64_t now = now_ms();
  const std::string model_settings = compact_json(r.model_settings);

  struct StoredRow {
    int64_t created_at = 0;
    int64_t updated_at = 0;
    std::optional<Json> blocks;
    bool archived = false;
    bool pinned = false;
    std::optional<std::string> queue_json;
    std::optional<std::string> queue_status;
  };
  // Stays empty for a new session. The times, the two flags of the summary and the restoring of
  // details all depend on whether it is set.
  std::optional<StoredRow> stored;
  {
    auto stmt = TRY(conn.prepare(
        "SELECT created_at, updated_at, blocks_json, archived, pinned, queued_messages_json, queue_status "
        "FROM sessions WHERE id = ?1"));
    TRY_STATUS(stmt.bind(1, r.id));
    if (TRY(stmt.step())) {
      StoredRow row;
      row.created_at = TRY(stmt.integer(0));
      row.updated_at = TRY(stmt.integer(1));
      // Stored text that doesn't parse leaves this empty: no details can then be restored from it,
      // and the save counts as a change.
      row.blocks = parse_json_text(TRY(stmt.text_view(2)));
      row.archived = TRY(stmt.integer(3)) != 0;
      row.pinned = TRY(stmt.integer(4)) != 0;
      row.queue_json = TRY(stmt.optional_text(5));
      row.queue_status = TRY(stmt.optional_text(6));
      stored = std::move(row);
    }
  }

  // Final blocks: cards of deleted artifacts dropped, omitted details put back.
  Json blocks = r.blocks;
  TRY(artifacts::prune_missing_artifact_cards(conn, blocks));
  // Must come before the text is made, so that the row and the comparison for updated_at both see
  // the blocks with their details back. Otherwise a save that left details out would erase them
  // and look like an edit.
  if (stored && stored->blocks) tool_detail::restore_omitted_tool_details(*stored->blocks, blocks);
  const std::string blocks_text = compact_json(blocks);

  std::optional<std::string> linked_text;
  if (r.linked_work_item) linked_text = compact_json(*r.linked_work_item);
  auto automation_id = trimmed_or_null(r.automation_id);
  auto provider_session_id = trimmed_or_null(r.provider_session_id);
  auto provider_account_id = trimmed_or_null(r.provider_account_id);
  std::optional<std::string> sidechat_text;
  if (r.sidechat) sidechat_text = TRY(json::to_json(*r.sidechat));

  std::optional<std::string> branch;
  // A removed worktree has no branch, whatever git or the record says. Otherwise git goes first:
  // with "main" from git and "old" in the record, "main" is stored, and "old" is used only when
  // git gives no branch.
  if (!r.worktree_removed) {
    if (git.branch && !git.branch->empty()) {
      branch = git.branch;
    } else {
      branch = trimmed_or_null(r.branch);
    }
  }
  auto worktree_cwd = trimmed_or_null(r.worktree_cwd);

  std::string queue_text = "[]";
  std::optional<std::string> queue_status;
  // A missing queue, a value that isn't an array and an empty array all end as "[]" without a
  // status, so "paused" sent with an empty queue is dropped. A filled queue with a status outside
  // the three names keeps its messages and gets no status.
  if (r.queued_messages && r.queued_messages->is_array() && !r.queued_messages->as_array().empty()) {
    queue_text = compact_json(*r.queued_messages);
    if (r.queue_status && (*r.queue_status == "held" || *r.queue_status == "paused" || *r.queue_status == "active")) {
      queue_status = r.queue_status;
    }
  }

  bool has_user_message = false;
  bool is_draft = false;
  // Works on the blocks as sent. One user block with draft set to true marks the whole session as
  // a draft, and later blocks don't take that back.
  for (const auto& block : r.blocks.as_array()) {
    if (!is_user_block(block)) continue;
    has_user_message = true;
    const Json* draft = block.find("draft");
    if (draft && draft->is_bool() && draft->as_bool()) is_draft = true;
  }

  const int64_t created_at = stored ? stored->created_at : now;
  int64_t updated_at = now;
  // A save that changes neither the blocks nor the queue keeps the old time. With 1000 stored and
  // a save at 5000, a new title alone leaves 1000, while one more block gives 5000. The queue is
  // compared as compact text, and a stored NULL queue never matches.
  if (stored && stored->blocks && *stored->blocks == blocks && stored->queue_json && *stored->queue_json == queue_text &&
      stored->queue_status == queue_status) {
    updated_at = stored->updated_at;
  }

  {
    // The update part leaves out created_at, archived and pinned, so an existing row keeps all
    // three.
    auto stmt = TRY(conn.prepare(
        "INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, provider_session_id, "
        "blocks_json, created_at, updated_at, branch, context_used, context_window, worktree_cwd, has_user_message, "
        "linked_work_item_json, queued_messages_json, queue_status, provider_account_id, worktree_removed, is_draft, "
        "automation_id, sidebar_hidden, sidechat_json, is_sidechat) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
        "?23, ?24, ?25, ?26) "
        "ON CONFLICT(id) DO UPDATE SET cwd = excluded.cwd, harness = excluded.harness, model = excluded.model, "
        "model_settings = excluded.model_settings, runtime_mode = excluded.runtime_mode, title = excluded.title, "
        "provider_session_id = excluded.provider_session_id, blocks_json = excluded.blocks_json, "
        "updated_at = excluded.updated_at, branch = excluded.branch, context_used = excluded.context_used, "
        "context_window = excluded.context_window, worktree_cwd = excluded.worktree_cwd, "
        "has_user_message = excluded.has_user_message, linked_work_item_json = excluded.linked_work_item_json, "
        "queued_messages_json = excluded.queued_messages_json, queue_status = excluded.queue_status, "
        "provider_account_id = excluded.provider_account_id, worktree_removed = excluded.worktree_removed, "
        "is_draft = excluded.is_draft, automation_id = excluded.automation_id, "
        "sidebar_hidden = excluded.sidebar_hidden, sidechat_json = excluded.sidechat_json, "
        "is_sidechat = excluded.is_sidechat"));
    // The values bind by position, ?1 to ?26, so their order must follow the column list above; a
    // new column needs its place in both, and in the update part.
    TRY_STATUS(stmt.bind_all(r.id, r.cwd, r.harness, r.model, model_settings, r.runtime_mode, r.title,
                             provider_session_id, blocks_text, created_at, updated_at, branch, r.context_used,
                             r.context_window, worktree_cwd, has_user_message, linked_text, queue_text, queue_status,
                             provider_account_id, r.worktree_removed, is_draft, automation_id, r.sidebar_hidden,
                             sidechat_text, r.sidechat.has_value()));
    TRY_STATUS(stmt.run());
  }

  // Comes before the summary is built, so the two orchestration lookups below already see the
  // workers that this save registers.
  TRY_STATUS(orchestration_register_block_workers(conn, r.id, r.blocks));

  SessionSummary s;
  s.orchestration_lead_id = TRY(orchestration_lead_of_worker(conn, r.id));
  s.orchestration = TRY(orchestration_sidebar_summary(conn, r.id));
  s.sidebar_hidden = r.sidebar_hidden;
  s.id = r.id;
  s.cwd = r.cwd;
  s.harness = r.harness;
  s.model = r.model;
  s.runtime_mode = r.runtime_mode;
  s.title = r.title;
  s.provider_session_id = provider_session_id;
  s.branch = branch;
  s.worktree_cwd = worktree_cwd;
  s.worktree_removed = r.worktree_removed;
  s.repo = git.repo;
  s.created_at = created_at;
  s.updated_at = updated_at;
  // The record's save doesn't set these two flags, so the summary takes them from the old row; a
  // new session has both false.
  s.archived = stored && stored->archived;
  s.pinned = stored && stored->pinned;
  s.draft = is_draft;
  s.linked_work_item = r.linked_work_item;
  s.automation_id = automation_id;
  s.sidechat = r.sidechat;
  s.provider_account_id = provider_account_id;
  return s;
}

GitFacts git_facts_of(const std::string& folder) {
  auto info = git::cached_git_info(expand_home_path(folder));
  return GitFacts{info.branch, info.name};
}

Result<SessionSummary> SessionStore::upsert(SessionUpsert record) {
  TRY_STATUS(check_record(record));
  // An empty worktree folder counts as none, and the lookup then uses cwd.
  const std::string& folder = record.worktree_cwd && !record.worktree_cwd->empty() ? *record.worktree_cwd : record.cwd;
  // Looked up before the writer is taken, so a slow git folder doesn't hold up other writes.
  GitFacts git = git_facts_of(folder);
  return with_writer([&](sqlite::Connection& conn) {
    // One immediate transaction: the busy time-out applies while another
    // process writes, and an error means nothing was saved.
    return sqlite::in_transaction(conn, [&] { return write_session(conn, record, git); },
                                  sqlite::Transaction::Mode::Immediate);
  });
}

}  // namespace orvex::session_store
