// GitLab's issues, merge requests, to-dos, notes and merge-request diffs as
// the shared work-item records. Each operation takes connected settings and a
// project path already checked (or found from the folder's remotes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "gitlab/gitlab_client.h"
#include "records/tracker_records.h"

namespace orvex::gitlab {

using records::TrackerWorkItem;
using records::WorkItemDetails;
using records::WorkItemDiff;
using records::WorkItemThread;

// In bytes: 2 * 1024 * 1024. A patch of exactly this size is still allowed.
inline constexpr std::size_t kPatchLimit = 2'097'152;

// Makes one request. `state` is "all" or otherwise means open, and `limit` is clamped to 1 to 100.
Result<std::vector<TrackerWorkItem>> gitlab_fetch_work_items(const GitlabConfig& config, const std::string& project,
                                                            const std::string& kind, bool assigned_to_me,
                                                            const std::string& state, std::uint32_t limit);
// Rows can belong to different projects, so use each row's `repo` for follow-up calls.
Result<std::vector<TrackerWorkItem>> gitlab_fetch_todos(const GitlabConfig& config, const std::string& kind,
                                                       std::uint32_t limit);
Result<WorkItemDetails> gitlab_fetch_item_details(const GitlabConfig& config, const std::string& project,
                                                  const std::string& kind, std::int64_t number);
// Comments come oldest first; `truncated` means that older ones are absent.
Result<WorkItemThread> gitlab_fetch_item_thread(const GitlabConfig& config, const std::string& project,
                                                const std::string& kind, std::int64_t number);
Result<std::string> gitlab_post_comment(const GitlabConfig& config, const std::string& project, const std::string& kind,
                                        std::int64_t number, const std::string& text);
// `number` is the merge request's number within its project.
Result<WorkItemDiff> gitlab_fetch_mr_diff(const GitlabConfig& config, const std::string& project, std::int64_t number);

// The list operations have no number and test the kind themselves; the operations on one item call
// this first.
Status gitlab_check_item(const std::string& kind, std::int64_t number);
std::string gitlab_item_path(const std::string& project, const std::string& kind, std::int64_t number);
std::string gitlab_note_url(const std::string& base, const std::string& project, const std::string& kind,
                            std::int64_t number, std::int64_t note);
// An empty result means "leave this entry out", not that the whole reply failed.
std::optional<TrackerWorkItem> gitlab_work_item_from_json(const json::Value& item, const std::string& kind,
                                                         const std::string& project);
std::optional<TrackerWorkItem> gitlab_todo_to_work_item(const json::Value& todo, const std::string& kind);
std::optional<records::WorkItemPerson> gitlab_person_from_json(const json::Value& user);
// The order is the input's, so a caller that fetched newest first has to reverse it.
std::vector<records::WorkItemComment> collect_gitlab_notes(const json::Array& notes, const std::string& base,
                                                           const std::string& project, const std::string& kind,
                                                           std::int64_t number);
// Fails only when `changes` is not an array; an empty array gives an empty diff.
Result<WorkItemDiff> gitlab_build_mr_diff(const json::Value& changes, bool truncated);

}  // namespace orvex::gitlab
