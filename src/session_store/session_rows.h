// Row readers of the session queries: each turns one row of its query into
// the record the commands answer. A column of the wrong type fails the row
// with the database layer's conversion error.
#pragma once

#include "common/result.h"
#include "common/sqlite.h"
#include "session_store/session_records.h"
#include "session_store/session_store.h"

namespace orvex::session_store {

// Columns of the project list statement, in order.
inline constexpr const char* kProjectListColumns =
    "id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, branch, archived, "
    "pinned, linked_work_item_json, (SELECT summary FROM orchestration_sidebar WHERE lead_id = sessions.id), "
    "worktree_cwd, worktree_removed, is_draft, automation_id, sidebar_hidden, provider_account_id";
// The project columns without `provider_account_id`.
inline constexpr const char* kLinkedListColumns =
    "id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, branch, archived, "
    "pinned, linked_work_item_json, (SELECT summary FROM orchestration_sidebar WHERE lead_id = sessions.id), "
    "worktree_cwd, worktree_removed, is_draft, automation_id, sidebar_hidden";
inline constexpr const char* kScratchListColumns =
    "id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, branch, archived, "
    "pinned, is_draft, automation_id, sidebar_hidden";
inline constexpr const char* kSidechatListColumns =
    "id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, branch, "
    "worktree_cwd, worktree_removed, linked_work_item_json, archived, pinned, is_draft, automation_id, "
    "sidebar_hidden, sidechat_json";
inline constexpr const char* kStoredSessionColumnsBeforeBlocks =
    "id, cwd, harness, model, model_settings, runtime_mode, title, provider_session_id, ";
inline constexpr const char* kStoredSessionColumnsAfterBlocks =
    ", created_at, updated_at, context_used, context_window, branch, worktree_cwd, linked_work_item_json, "
    "queued_messages_json, queue_status, provider_account_id, worktree_removed, is_draft, automation_id, "
    "sidebar_hidden, sidechat_json";

Result<SessionSummary> read_project_session_row(const sqlite::Statement& row, const GitFacts& git);
Result<SessionSummary> read_linked_session_row(const sqlite::Statement& row);
Result<SessionSummary> read_scratch_session_row(const sqlite::Statement& row);
Result<SessionSummary> read_sidechat_session_row(const sqlite::Statement& row);
Result<StoredSession> read_stored_session_row(sqlite::Connection& conn, const sqlite::Statement& row);

}  // namespace orvex::session_store
