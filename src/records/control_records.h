// Records of the orvo lead agent and the local control endpoint: the request
// line a control or app client sends, the event that hands it to a window,
// the legacy orvo agents' index, the orvo transcript page, Codex thread
// edges, and the tool calls and subagent runs read from a Cursor chat store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

namespace control {

// One request line. All five keys are required; `input` may be null.
struct Request {
  std::string token;
  std::string namespace_;  // "control" or "app"
  std::string action;
  json::Value input;
  std::string request_id;
};
ORVEX_JSON_RECORD(Request,
    json::field("token", &Request::token),
    json::field("namespace", &Request::namespace_),
    json::field("action", &Request::action),
    json::field("input", &Request::input),
    json::field("requestId", &Request::request_id));

}  // namespace control

// Payload of "orvex-control-request".
struct ControlRequestEvent {
  std::string id;
  std::string namespace_;
  std::string session_id;
  std::string request_id;
  std::string action;
  json::Value input;
};
ORVEX_JSON_RECORD(ControlRequestEvent,
    json::field("id", &ControlRequestEvent::id),
    json::field("namespace", &ControlRequestEvent::namespace_),
    json::field("sessionId", &ControlRequestEvent::session_id),
    json::field("requestId", &ControlRequestEvent::request_id),
    json::field("action", &ControlRequestEvent::action),
    json::field("input", &ControlRequestEvent::input));

struct AgentEntry {
  std::string id;
  std::vector<std::string> projects;
  friend bool operator==(const AgentEntry&, const AgentEntry&) = default;
};
ORVEX_JSON_RECORD(AgentEntry,
    json::field("id", &AgentEntry::id),
    json::field("projects", &AgentEntry::projects));

// The file index.json of the orvo agents folder, written indented.
struct AgentIndex {
  std::vector<AgentEntry> agents;
};
ORVEX_JSON_RECORD(AgentIndex, json::field("agents", &AgentIndex::agents, json::defaulted));

struct OrvoTranscriptPage {
  std::optional<std::int64_t> before;
  std::optional<std::string> first_block_id;
};
ORVEX_JSON_RECORD(OrvoTranscriptPage,
    json::field("before", &OrvoTranscriptPage::before),
    json::field("firstBlockId", &OrvoTranscriptPage::first_block_id));

// One page of an orvo transcript: up to ten turns with all their blocks.
struct OrvoBlockPage {
  json::Value blocks{json::Array()};
  std::optional<std::int64_t> before;
  bool has_newer = false;
};
ORVEX_JSON_RECORD(OrvoBlockPage,
    json::field("blocks", &OrvoBlockPage::blocks),
    json::field("before", &OrvoBlockPage::before),
    json::field("hasNewer", &OrvoBlockPage::has_newer));

// One row of the Codex state database's thread_spawn_edges table.
struct AgentEdge {
  std::string parent;
  std::string child;
  std::string status;
  friend bool operator==(const AgentEdge&, const AgentEdge&) = default;
};
ORVEX_JSON_RECORD(AgentEdge,
    json::field("parent", &AgentEdge::parent),
    json::field("child", &AgentEdge::child),
    json::field("status", &AgentEdge::status));

struct CursorToolCall {
  std::string tool_call_id;
  std::string tool_name;
  json::Value args;
};
ORVEX_JSON_RECORD(CursorToolCall,
    json::field("toolCallId", &CursorToolCall::tool_call_id),
    json::field("toolName", &CursorToolCall::tool_name),
    json::field("args", &CursorToolCall::args));

struct CursorSubagentStep {
  std::string id;
  std::string kind;  // "message", "reasoning", "tool"
  std::string text;
  std::optional<std::string> tool_name;
  std::optional<json::Value> args;
  std::optional<std::string> status;  // "in_progress", "completed", "failed"
  std::optional<std::string> output;
};
ORVEX_JSON_RECORD(CursorSubagentStep,
    json::field("id", &CursorSubagentStep::id),
    json::field("kind", &CursorSubagentStep::kind),
    json::field("text", &CursorSubagentStep::text),
    json::field("toolName", &CursorSubagentStep::tool_name, json::omit_absent),
    json::field("args", &CursorSubagentStep::args, json::omit_absent),
    json::field("status", &CursorSubagentStep::status, json::omit_absent),
    json::field("output", &CursorSubagentStep::output, json::omit_absent));

struct CursorSubagentRun {
  std::string tool_call_id;
  std::string agent_id;
  std::string revision;
  std::optional<std::string> agent_type;
  std::optional<std::string> model;
  std::optional<std::string> prompt;
  std::vector<CursorSubagentStep> steps;
};
ORVEX_JSON_RECORD(CursorSubagentRun,
    json::field("toolCallId", &CursorSubagentRun::tool_call_id),
    json::field("agentId", &CursorSubagentRun::agent_id),
    json::field("revision", &CursorSubagentRun::revision),
    json::field("agentType", &CursorSubagentRun::agent_type),
    json::field("model", &CursorSubagentRun::model),
    json::field("prompt", &CursorSubagentRun::prompt),
    json::field("steps", &CursorSubagentRun::steps));

}  // namespace orvex::records
