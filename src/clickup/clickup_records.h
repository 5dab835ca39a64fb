// The ClickUp records of the core, built from ClickUp's v2 answers: every
// member has a fixed default, so building a record never fails. Keys are
// camelCase and written in ascending order.
#pragma once

#include <optional>
#include <string>

#include "json/value.h"

namespace orvex::clickup {

// {id, name, statuses: [{status, type, color, orderindex}], permissionLevel}.
json::Value clickup_list_from_json(const json::Value& list);
// The `members` of a members answer as users; [] when there is none.
json::Value clickup_members_from_json(const json::Value& answer);

// The task record: id, name, markdownDescription, status, priority,
// assignees, the five dates, customId, tags, customFields, url, listId.
json::Value clickup_task_from_json(const json::Value& task);
// {tasks, lastPage} of one page of a list's tasks.
json::Value clickup_task_page_from_json(const json::Value& answer);

// One custom field's display entry {id, name, type, text, color}, or
// nothing when it has no value to show.
std::optional<json::Value> clickup_custom_field(const json::Value& field);

// The task details record of a task answer and, when that request
// succeeded, the comments answer.
json::Value clickup_task_details_json(const json::Value& task, const json::Value* comments);

// A trimmed http or https address, or nothing.
std::optional<std::string> clickup_json_http_url(const json::Value* value);

}  // namespace orvex::clickup
