// Session records: what the front end saves (SessionUpsert), the side-chat
// origin, the two shapes sessions come back in (SessionSummary for lists,
// SessionRecord with the transcript), in-flight entries and the snapshot kept
// while a worktree is removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace orvex::records {

using json::defaulted;
using json::field;
using json::omit_absent;

// Only the source context may be missing when this is read; without the session id or the title
// the conversion fails and read_stored_sidechat gives none.
struct SidechatMeta {
  std::string source_session_id;
  std::string source_title;
  std::optional<std::string> source_context;
};
ORVEX_JSON_RECORD(SidechatMeta,
    field("sourceSessionId", &SidechatMeta::source_session_id),
    field("sourceTitle", &SidechatMeta::source_title),
    field("sourceContext", &SidechatMeta::source_context, defaulted));

// The stored `sidechat_json` column read through a value tree; text that does
// not read as a side-chat origin gives none.
std::optional<SidechatMeta> read_stored_sidechat(std::string_view sidechat_json);

// What a save carries. It has no times and no archived, pinned or draft flag, so the front end
// cannot set those through this record, though SessionSummary reports them.
struct SessionUpsert {
  bool sidebar_hidden = false;
  std::string id;
  std::string cwd;
  std::string harness;
  std::string model;
  // An untyped value: the record asks for the key but does not check the shape of what is in it.
  json::Value model_settings;
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> provider_account_id;
  // Untyped too, and without a default, so a save that lacks its blocks fails to read instead of
  // arriving with an empty transcript.
  json::Value blocks;
  // A missing key and a null both read as no value, so a handler cannot tell a count that was not
  // sent from one that was cleared.
  std::optional<std::int64_t> context_used;
  std::optional<std::int64_t> context_window;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  // Stands apart from worktree_cwd, so a record can carry a worktree path together with true here.
  // Code that uses the path has to look at both.
  bool worktree_removed = false;
  std::optional<json::Value> linked_work_item;
  std::optional<json::Value> queued_messages;
  std::optional<std::string> queue_status;
  std::optional<std::string> automation_id;
  // Converted to its own type, unlike the untyped values above, so a side chat without a
  // sourceTitle makes the whole save fail to read.
  std::optional<SidechatMeta> sidechat;
};
// A key marked `defaulted` may be missing and then leaves the member at its initial value, such as
// false for worktreeRemoved; the eight others must be there. A new field without the mark would
// turn down saves from a front end that does not send it yet.
ORVEX_JSON_RECORD(SessionUpsert,
    field("sidebarHidden", &SessionUpsert::sidebar_hidden, defaulted),
    field("id", &SessionUpsert::id),
    field("cwd", &SessionUpsert::cwd),
    field("harness", &SessionUpsert::harness),
    field("model", &SessionUpsert::model),
    field("modelSettings", &SessionUpsert::model_settings),
    field("runtimeMode", &SessionUpsert::runtime_mode),
    field("title", &SessionUpsert::title),
    field("providerSessionId", &SessionUpsert::provider_session_id, defaulted),
    field("providerAccountId", &SessionUpsert::provider_account_id, defaulted),
    field("blocks", &SessionUpsert::blocks),
    field("contextUsed", &SessionUpsert::context_used, defaulted),
    field("contextWindow", &SessionUpsert::context_window, defaulted),
    field("branch", &SessionUpsert::branch, defaulted),
    field("worktreeCwd", &SessionUpsert::worktree_cwd, defaulted),
    field("worktreeRemoved", &SessionUpsert::worktree_removed, defaulted),
    field("linkedWorkItem", &SessionUpsert::linked_work_item, defaulted),
    field("queuedMessages", &SessionUpsert::queued_messages, defaulted),
    field("queueStatus", &SessionUpsert::queue_status, defaulted),
    field("automationId", &SessionUpsert::automation_id, defaulted),
    field("sidechat", &SessionUpsert::sidechat, defaulted));

// The list form. It leaves out the blocks, model settings, context counts and queue, and adds the
// repo, the additions and deletions, and the archived and pinned flags, which SessionRecord does
// not have.
struct SessionSummary {
  bool sidebar_hidden = false;
  std::string id;
  std::optional<std::string> orchestration_lead_id;
  // Carried by the list form only; SessionRecord has the lead id but not this value.
  std::optional<json::Value> orchestration;
  std::string cwd;
  std::string harness;
  std::string model;
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  bool worktree_removed = false;
  std::optional<std::string> repo;
  // Plain numbers, so 0 can mean no additions as well as none recorded; a reader cannot tell the
  // two apart.
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  bool archived = false;
  bool pinned = false;
  bool draft = false;
  std::optional<json::Value> linked_work_item;
  std::optional<std::string> automation_id;
  std::optional<SidechatMeta> sidechat;
  std::optional<std::string> provider_account_id;
};
// Each optional here has omit_absent, while flags and numbers are written every time. A session
// without a branch has no `branch` key at all, but an unpinned one still shows `pinned` as false.
ORVEX_JSON_RECORD(SessionSummary,
    field("sidebarHidden", &SessionSummary::sidebar_hidden),
    field("id", &SessionSummary::id),
    field("orchestrationLeadId", &SessionSummary::orchestration_lead_id, omit_absent),
    field("orchestration", &SessionSummary::orchestration, omit_absent),
    field("cwd", &SessionSummary::cwd),
    field("harness", &SessionSummary::harness),
    field("model", &SessionSummary::model),
    field("runtimeMode", &SessionSummary::runtime_mode),
    field("title", &SessionSummary::title),
    field("providerSessionId", &SessionSummary::provider_session_id, omit_absent),
    field("branch", &SessionSummary::branch, omit_absent),
    field("worktreeCwd", &SessionSummary::worktree_cwd, omit_absent),
    field("worktreeRemoved", &SessionSummary::worktree_removed),
    field("repo", &SessionSummary::repo, omit_absent),
    field("additions", &SessionSummary::additions),
    field("deletions", &SessionSummary::deletions),
    field("createdAt", &SessionSummary::created_at),
    field("updatedAt", &SessionSummary::updated_at),
    field("archived", &SessionSummary::archived),
    field("pinned", &SessionSummary::pinned),
    field("draft", &SessionSummary::draft),
    field("linkedWorkItem", &SessionSummary::linked_work_item, omit_absent),
    field("automationId", &SessionSummary::automation_id, omit_absent),
    field("sidechat", &SessionSummary::sidechat, omit_absent),
    field("providerAccountId", &SessionSummary::provider_account_id, omit_absent));

// The full form of one session: it has every field of SessionUpsert and adds the orchestration
// lead, the draft flag and the two times. A field added to the save needs a twin here, or it
// cannot be read back through this record.
struct SessionRecord {
  bool sidebar_hidden = false;
  std::string id;
  std::optional<std::string> orchestration_lead_id;
  std::string cwd;
  std::string harness;
  std::string model;
  json::Value model_settings;
  std::string runtime_mode;
  std::string title;
  std::optional<std::string> provider_session_id;
  std::optional<std::string> provider_account_id;
  json::Value blocks;
  // The two counts are separate optionals, so one can be known without the other. Code that works
  // out a share of the window must check both, and check for a window of 0.
  std::optional<std::int64_t> context_used;
  std::optional<std::int64_t> context_window;
  std::optional<std::string> branch;
  std::optional<std::string> worktree_cwd;
  bool worktree_removed = false;
  std::optional<json::Value> linked_work_item;
  // Present here and in the save but not in SessionSummary, as is queue_status, so a list built
  // from summaries cannot show the queue.
  std::optional<json::Value> queued_messages;
  std::optional<std::string> queue_status;
  bool draft = false;
  std::optional<std::string> automation_id;
  std::optional<SidechatMeta> sidechat;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};
// automationId is the one optional without omit_absent, so its key is written even when there is
// no value, as null. In SessionSummary the same key is left out instead, so readers of both shapes
// must accept either form.
ORVEX_JSON_RECORD(SessionRecord,
    field("sidebarHidden", &SessionRecord::sidebar_hidden),
    field("id", &SessionRecord::id),
    field("orchestrationLeadId", &SessionRecord::orchestration_lead_id, omit_absent),
    field("cwd", &SessionRecord::cwd),
    field("harness", &SessionRecord::harness),
    field("model", &SessionRecord::model),
    field("modelSettings", &SessionRecord::model_settings),
    field("runtimeMode", &SessionRecord::runtime_mode),
    field("title", &SessionRecord::title),
    field("providerSessionId", &SessionRecord::provider_session_id, omit_absent),
    field("providerAccountId", &SessionRecord::provider_account_id, omit_absent),
    field("blocks", &SessionRecord::blocks),
    field("contextUsed", &SessionRecord::context_used, omit_absent),
    field("contextWindow", &SessionRecord::context_window, omit_absent),
    field("branch", &SessionRecord::branch, omit_absent),
    field("worktreeCwd", &SessionRecord::worktree_cwd, omit_absent),
    field("worktreeRemoved", &SessionRecord::worktree_removed),
    field("linkedWorkItem", &SessionRecord::linked_work_item, omit_absent),
    field("queuedMessages", &SessionRecord::queued_messages, omit_absent),
    field("queueStatus", &SessionRecord::queue_status, omit_absent),
    field("draft", &SessionRecord::draft),
    field("automationId", &SessionRecord::automation_id),
    field("sidechat", &SessionRecord::sidechat, omit_absent),
    field("createdAt", &SessionRecord::created_at),
    field("updatedAt", &SessionRecord::updated_at));

// Neither member is optional, so an entry needs both its session id and its folder to be read.
struct InFlightSession {
  std::string session_id;
  std::string cwd;
};
ORVEX_JSON_RECORD(InFlightSession,
    field("sessionId", &InFlightSession::session_id),
    field("cwd", &InFlightSession::cwd));

// snake_case keys; all ten always written, absent values as null.
struct SessionBeforeRemoval {
  std::string id;
  std::string cwd;
  std::optional<std::string> worktree_cwd;
  std::optional<std::string> branch;
  std::optional<std::string> provider_session_id;
  std::optional<std::int64_t> context_used;
  std::optional<std::int64_t> context_window;
  std::optional<std::string> in_flight_cwd;
  // Optional so that 0 remains a real position; null says that there is no index, which a plain
  // number could not express.
  std::optional<std::int64_t> in_flight_sort_index;
  // Kept beside `cwd`, so the snapshot holds both folders. It is not optional: with nothing
  // assigned it is written as an empty string, not null.
  std::string detached_cwd;
};
// The keys match the member names, unlike the camelCase of the other records here. None is
// `defaulted`, so renaming one such as detached_cwd would stop snapshots already written from
// being read.
ORVEX_JSON_RECORD(SessionBeforeRemoval,
    field("id", &SessionBeforeRemoval::id),
    field("cwd", &SessionBeforeRemoval::cwd),
    field("worktree_cwd", &SessionBeforeRemoval::worktree_cwd),
    field("branch", &SessionBeforeRemoval::branch),
    field("provider_session_id", &SessionBeforeRemoval::provider_session_id),
    field("context_used", &SessionBeforeRemoval::context_used),
    field("context_window", &SessionBeforeRemoval::context_window),
    field("in_flight_cwd", &SessionBeforeRemoval::in_flight_cwd),
    field("in_flight_sort_index", &SessionBeforeRemoval::in_flight_sort_index),
    field("detached_cwd", &SessionBeforeRemoval::detached_cwd));

// --- search, side panel and metadata ------------------------------------------------

struct SessionSearchOptions {
  // The only key that a search has to send; the other three fall back to no folder, no archived
  // sessions and an empty owner.
  std::string query;
  std::optional<std::string> cwd;
  bool include_archived = false;
  // Empty when the caller sends none, so searches without an owner cannot be told apart by this
  // field.
  std::string search_owner;
};
ORVEX_JSON_RECORD(SessionSearchOptions,
    field("query", &SessionSearchOptions::query),
    field("cwd", &SessionSearchOptions::cwd, defaulted),
    field("includeArchived", &SessionSearchOptions::include_archived, defaulted),
    field("searchOwner", &SessionSearchOptions::search_owner, defaulted));

// Repeats the session's folder, harness, title and update time, so showing a hit needs no second
// lookup for them.
struct SessionSearchHit {
  std::string kind;  // "conversation" or "message"
  std::string session_id;
  std::string cwd;
  std::string harness;
  std::string title;
  std::int64_t updated_at = 0;
  // This and `role` are left out of the object when they have no value, so a reader must test for
  // the key before using it.
  std::optional<std::string> block_id;
  std::optional<std::string> role;
  std::string preview;
};
ORVEX_JSON_RECORD(SessionSearchHit,
    field("kind", &SessionSearchHit::kind),
    field("sessionId", &SessionSearchHit::session_id),
    field("cwd", &SessionSearchHit::cwd),
    field("harness", &SessionSearchHit::harness),
    field("title", &SessionSearchHit::title),
    field("updatedAt", &SessionSearchHit::updated_at),
    field("blockId", &SessionSearchHit::block_id, omit_absent),
    field("role", &SessionSearchHit::role, omit_absent),
    field("preview", &SessionSearchHit::preview));

// The flag goes beside the hits because the length of the list alone cannot show that it was cut
// short.
struct SessionSearchResult {
  std::vector<SessionSearchHit> hits;
  bool truncated = false;
};
ORVEX_JSON_RECORD(SessionSearchResult,
    field("hits", &SessionSearchResult::hits),
    field("truncated", &SessionSearchResult::truncated));

// The form for saving. Unlike SessionPanel it has no time, so the caller cannot choose updatedAt.
struct SessionPanelSave {
  std::string session_id;
  // Plain text to this record: JSON inside it travels as an escaped string and is not checked. A
  // missing key reads as an empty string, so a handler cannot tell it from a panel saved empty.
  std::string data;
};
ORVEX_JSON_RECORD(SessionPanelSave,
    field("sessionId", &SessionPanelSave::session_id),
    field("data", &SessionPanelSave::data, defaulted));

// The form for reading back. No member is optional, so a panel with empty text still has a `data`
// key, holding an empty string.
struct SessionPanel {
  std::string session_id;
  std::string data;
  std::int64_t updated_at = 0;
};
ORVEX_JSON_RECORD(SessionPanel,
    field("sessionId", &SessionPanel::session_id),
    field("data", &SessionPanel::data),
    field("updatedAt", &SessionPanel::updated_at));

// A save that sends only a label arrives with empty notes, and nothing shows that the notes were
// left out. A front end that changes one of the two texts should therefore send both.
struct SessionMetadataUpsert {
  std::string session_id;
  std::string label;
  std::string notes;
};
ORVEX_JSON_RECORD(SessionMetadataUpsert,
    field("sessionId", &SessionMetadataUpsert::session_id),
    field("label", &SessionMetadataUpsert::label, defaulted),
    field("notes", &SessionMetadataUpsert::notes, defaulted));

// The saved texts with the time added. All four keys are written, so an empty label appears as an
// empty string and not as a missing key.
struct SessionMetadata {
  std::string session_id;
  std::string label;
  std::string notes;
  std::int64_t updated_at = 0;
};
ORVEX_JSON_RECORD(SessionMetadata,
    field("sessionId", &SessionMetadata::session_id),
    field("label", &SessionMetadata::label),
    field("notes", &SessionMetadata::notes),
    field("updatedAt", &SessionMetadata::updated_at));

}  // namespace orvex::records
