// Session board records: the card's state, the card as saved and stored,
// and the request that hides a card or shows it again. Card and request
// reject keys they do not know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

enum class SessionBoardStatus { todo, in_progress, needs_attention, blocked, done, stopped };
ORVEX_JSON_ENUM(SessionBoardStatus,
    {SessionBoardStatus::todo, "todo"}, {SessionBoardStatus::in_progress, "in_progress"},
    {SessionBoardStatus::needs_attention, "needs_attention"}, {SessionBoardStatus::blocked, "blocked"},
    {SessionBoardStatus::done, "done"}, {SessionBoardStatus::stopped, "stopped"});

struct SessionBoardCard {
  std::string session_id;
  std::string run_id;
  std::string title;
  std::string cwd;
  std::string harness;
  std::string model;
  SessionBoardStatus status = SessionBoardStatus::todo;
  std::optional<std::string> reason;
  std::optional<std::string> branch;
  std::uint32_t queued_count = 0;
  std::int64_t updated_at = 0;
  // The card stays hidden while `run_id` equals this.
  std::optional<std::string> hidden_run_id;
  friend bool operator==(const SessionBoardCard&, const SessionBoardCard&) = default;
};
// `reason` and `branch` are optional with a default: missing, null or, in the
// array form, left off (when the elements end there) leaves them absent.
ORVEX_JSON_STRICT_RECORD(SessionBoardCard,
    json::field("sessionId", &SessionBoardCard::session_id),
    json::field("runId", &SessionBoardCard::run_id),
    json::field("title", &SessionBoardCard::title),
    json::field("cwd", &SessionBoardCard::cwd),
    json::field("harness", &SessionBoardCard::harness),
    json::field("model", &SessionBoardCard::model),
    json::field("status", &SessionBoardCard::status),
    json::field("reason", &SessionBoardCard::reason, json::defaulted | json::omit_absent),
    json::field("branch", &SessionBoardCard::branch, json::defaulted | json::omit_absent),
    json::field("queuedCount", &SessionBoardCard::queued_count),
    json::field("updatedAt", &SessionBoardCard::updated_at),
    json::field("hiddenRunId", &SessionBoardCard::hidden_run_id, json::defaulted | json::omit_absent));

struct SessionBoardHideRequest {
  std::string session_id;
  std::string run_id;
};
ORVEX_JSON_STRICT_RECORD(SessionBoardHideRequest,
    json::field("sessionId", &SessionBoardHideRequest::session_id),
    json::field("runId", &SessionBoardHideRequest::run_id));

}  // namespace orvex::records
