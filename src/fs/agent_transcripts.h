// Read-only readers of the agent tools' own conversation files (JSON lines)
// for the facts the program's transcript lacks: the messages an omp session
// injected between the agent's own (each tied to the assistant text it
// followed), the assistant texts of an omp session's active branch, and the
// command lines of Claude Code shell calls recorded without them.
//
// An omp session file holds a tree of entries (each names the entry it
// follows); the active branch is the path from the last entry back to the
// root, and entries off it belong to abandoned branches.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/agent_tool_records.h"

namespace orvex::fs {

// ASCII letters, digits, "-" and "_", at least one: ids that are safe to
// build file names from.
bool valid_provider_session_id(std::string_view id);

// The omp session's file: a file named "…_{id}.jsonl" directly in
// "~/.omp/agent/sessions" or one folder below (the first the listing
// gives); nothing when there is none. Errors: "Invalid OMP provider session
// id", "Home directory is unavailable".
Result<std::optional<std::filesystem::path>> find_omp_session_file(std::string_view session_id);

// The JSON value of every line that parses and is valid UTF-8, in order
// (lines end at "\n", a "\r" before it dropped). Error: "{path}: {system
// text}" when the file cannot be opened.
Result<std::vector<json::Value>> read_jsonl_values(const std::filesystem::path& path);

// A string's own text; for an array, the "text" of each {"type": "text"}
// element joined with `separator`; empty for anything else.
std::string json_value_text(const json::Value* value, std::string_view separator);
// The "text" strings of an array's {"type": "text"} elements, in order.
std::vector<std::string_view> collect_text_parts(const json::Value& value);

// The ids from the last value back to the root along "parentId", each once
// (a circle of links ends where it closes); empty when the last value has
// no string "id".
std::unordered_set<std::string> omp_active_branch_ids(const std::vector<json::Value>& values);

// The assistant messages on the active branch whose text is not blank.
std::vector<records::OmpAssistantText> omp_assistant_text_entries(const std::vector<json::Value>& values,
                                                                  const std::unordered_set<std::string>& active);

// Bodies of the three commands. Missing folders and files give empty answers.
Result<std::vector<records::OmpInterjection>> read_omp_session_interjections(std::string_view session_id);
Result<std::vector<records::OmpAssistantText>> read_omp_active_assistant_texts(std::string_view session_id);
// The recorded command of each wanted "Bash" call, by tool-call id (ids not
// found are absent). The account "default" or none reads CLAUDE_CONFIG_DIR,
// else "~/.claude"; another account its profile folder. Errors: "Invalid
// Claude provider session id", "Home directory is unavailable", the account
// folder's error, and the system's text when the transcript cannot be read.
Result<std::map<std::string, std::string>> read_claude_shell_commands(std::string_view session_id,
                                                const std::optional<std::string>& account_id,
                                                const std::vector<std::string>& tool_ids);

}  // namespace orvex::fs
