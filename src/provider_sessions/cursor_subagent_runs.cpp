#include "provider_sessions/cursor_subagent_runs.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "json/reader.h"
#include "provider_sessions/cursor_store.h"

namespace orvex::provider_sessions {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBlobBytes = 262144;
constexpr std::size_t kMaxSteps = 300;
constexpr std::size_t kMaxTextChars = 2000;
constexpr std::size_t kMaxOutputChars = 8000;
constexpr std::size_t kMaxModelChars = 200;

const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? &m->as_string() : nullptr;
}

struct StoreRecord {
  std::string blob_id;
  json::Value message;
};

// The newest 600 JSON records of the store, oldest first; nothing when the
// query cannot run.
std::optional<std::vector<StoreRecord>> newest_records(sqlite::Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT id, data FROM blobs WHERE length(data) <= ?1 AND substr(data, 1, 1) = x'7b' "
      "ORDER BY rowid DESC LIMIT 600");
  if (!stmt.ok() || !stmt->bind(1, static_cast<int64_t>(kMaxBlobBytes)).ok()) return std::nullopt;
  std::vector<StoreRecord> out;
  while (true) {
    Result<bool> row = stmt->step();
    if (!row.ok()) return std::nullopt;
    if (!*row) break;
    Result<std::string> id = stmt->text(0);
    if (!id.ok() || stmt->column_type(1) != SQLITE_BLOB) continue;
    Result<json::Value> message = json::parse(stmt->raw_text(1));
    if (!message.ok()) continue;
    out.push_back({std::move(*id), std::move(*message)});
  }
  return std::vector<StoreRecord>(std::make_move_iterator(out.rbegin()), std::make_move_iterator(out.rend()));
}

struct Walk {
  std::optional<std::string> prompt;
  std::optional<std::string> model;
  std::vector<records::CursorSubagentStep> steps;
  std::unordered_map<std::string, std::size_t> tools;  // tool call id -> step position
};

void read_prompt(Walk& walk, const json::Value* content) {
  const std::string text = cursor_content_text(content);
  static constexpr std::string_view kOpen = "<user_query>";
  static constexpr std::string_view kClose = "</user_query>";
  const std::size_t open = text.find(kOpen);
  if (open == std::string::npos) return;
  std::string_view rest = std::string_view(text).substr(open + kOpen.size());
  const std::size_t close = rest.find(kClose);
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  walk.prompt = first_chars(trim_unicode_space(rest), kMaxTextChars);
}

void read_model(Walk& walk, const json::Value& message) {
  const json::Value* v = &message;
  for (std::string_view key : {"providerOptions", "cursor", "systemPromptFingerprint", "model"}) {
    v = v->find(key);
    if (!v) return;
  }
  if (!v->is_string()) return;
  std::string_view model = trim_unicode_space(v->as_string());
  if (!model.empty()) walk.model = first_chars(model, kMaxModelChars);
}

void walk_item(Walk& walk, const std::string& agent_id, const std::string& blob_id, std::string_view role,
               const json::Value& item, std::size_t position) {
  const std::string* type = string_member(item, "type");
  if (!type) return;
  if (role == "tool" && *type == "tool-result") {
    const std::string* call_id = string_member(item, "toolCallId");
    if (!call_id) return;
    auto at = walk.tools.find(*call_id);
    if (at == walk.tools.end()) return;
    records::CursorSubagentStep& step = walk.steps[at->second];
    const json::Value* is_error = item.find("isError");
    step.status = is_error && is_error->is_bool() && is_error->as_bool() ? "failed" : "completed";
    const std::string result = cursor_content_text(item.find("result"));
    std::string_view trimmed = trim_unicode_space(result);
    if (!trimmed.empty()) step.output = first_chars(trimmed, kMaxOutputChars);
    return;
  }
  if (role != "assistant") return;
  if (*type == "text" || *type == "reasoning") {
    const std::string* text = string_member(item, "text");
    std::string_view trimmed = text ? trim_unicode_space(*text) : std::string_view();
    if (trimmed.empty()) return;
    records::CursorSubagentStep step;
    step.id = agent_id + ":" + blob_id + ":" + std::to_string(position);
    step.kind = *type == "text" ? "message" : "reasoning";
    step.text = first_chars(trimmed, kMaxTextChars);
    walk.steps.push_back(std::move(step));
    return;
  }
  if (*type == "tool-call") {
    const std::string* call_id = string_member(item, "toolCallId");
    if (!call_id || walk.tools.count(*call_id)) return;
    walk.tools.emplace(*call_id, walk.steps.size());
    records::CursorSubagentStep step;
    step.id = agent_id + ":tool:" + *call_id;
    step.kind = "tool";
    if (const std::string* name = string_member(item, "toolName")) step.tool_name = *name;
    if (const json::Value* args = item.find("args")) step.args = *args;
    step.status = "in_progress";
    walk.steps.push_back(std::move(step));
  }
}

Walk walk_messages(const std::string& agent_id, const std::vector<StoreRecord>& records) {
  Walk walk;
  for (const StoreRecord& record : records) {
    const std::string* role_text = string_member(record.message, "role");
    const std::string_view role = role_text ? std::string_view(*role_text) : std::string_view();
    const json::Value* content = record.message.find("content");
    if (role == "user" && !walk.prompt) read_prompt(walk, content);
    if (role == "assistant") read_model(walk, record.message);
    if (!content || !content->is_array()) continue;
    const json::Array& items = content->as_array();
    for (std::size_t i = 0; i < items.size(); ++i) walk_item(walk, agent_id, record.blob_id, role, items[i], i);
  }
  if (walk.steps.size() > kMaxSteps) walk.steps.erase(walk.steps.begin(), walk.steps.end() - kMaxSteps);
  return walk;
}

struct Scan {
  const std::string& session_id;
  const std::vector<std::string>& tool_call_ids;
  const KnownRevisions& known;
  CursorIdIndex index{tool_call_ids};
  std::set<std::string> taken;
  std::vector<records::CursorSubagentRun> runs;

  void visit(const std::string& store) {
    Result<sqlite::Connection> conn = cursor_store_open(store);
    if (!conn.ok()) return;
    Result<json::Value> meta = read_cursor_metadata(*conn);
    if (!meta.ok()) return;
    const json::Value* info = meta->find("subagentInfo");
    if (!info) return;
    const std::string* parent = string_member(*info, "parentAgentId");
    if (!parent || *parent != session_id) return;
    const std::string* call_id = string_member(*info, "toolCallId");
    if (!call_id) return;
    const std::string* requested = index.first_match(*call_id);
    if (!requested) return;
    const std::string* agent_id = string_member(*meta, "agentId");
    if (!agent_id || !taken.insert(*agent_id).second) return;
    auto revision_stmt = conn->prepare("SELECT COALESCE(MAX(rowid), 0) FROM blobs");
    if (!revision_stmt.ok()) return;
    Result<bool> row = revision_stmt->step();
    if (!row.ok() || !*row) return;
    Result<int64_t> max_rowid = revision_stmt->integer(0);
    if (!max_rowid.ok()) return;
    const std::string revision = std::to_string(*max_rowid);
    auto known_revision = known.find(*agent_id);
    if (known_revision != known.end() && known_revision->second == revision) return;
    std::optional<std::vector<StoreRecord>> records = newest_records(*conn);
    if (!records) return;
    Walk walk = walk_messages(*agent_id, *records);
    records::CursorSubagentRun run;
    run.tool_call_id = *requested;
    run.agent_id = *agent_id;
    run.revision = revision;
    if (const std::string* type = string_member(*info, "typeName")) run.agent_type = *type;
    run.model = std::move(walk.model);
    run.prompt = std::move(walk.prompt);
    run.steps = std::move(walk.steps);
    runs.push_back(std::move(run));
  }

  void visit_root(const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string candidate = (it->path() / "store.db").string();
      if (is_store_file(candidate)) visit(candidate);
    }
  }
};

}  // namespace

std::vector<records::CursorSubagentRun> cursor_read_subagent_runs(const std::string& cursor_folder,
                                                                  const std::string& session_id,
                                                                  const std::vector<std::string>& tool_call_ids,
                                                                  const KnownRevisions& known_revisions) {
  Scan scan{session_id, tool_call_ids, known_revisions};
  const fs::path cursor(cursor_folder);
  std::vector<fs::path> roots{cursor / "acp-sessions"};
  std::error_code ec;
  fs::directory_iterator chats(cursor / "chats", ec);
  if (!ec) {
    for (; chats != fs::directory_iterator(); chats.increment(ec)) {
      if (ec) break;
      roots.push_back(chats->path());
    }
  }
  for (const fs::path& root : roots) scan.visit_root(root);
  return std::move(scan.runs);
}

Result<std::vector<records::CursorSubagentRun>> cursor_subagent_runs(const std::string& session_id,
                                                                     const std::vector<std::string>& tool_call_ids,
                                                                     const std::optional<KnownRevisions>& known) {
  TRY_STATUS(validate_cursor_request(session_id, tool_call_ids));
  if (tool_call_ids.empty()) return std::vector<records::CursorSubagentRun>{};
  std::optional<std::string> home = resolve_home_dir();
  if (!home) return make_error("Home directory is unavailable");
  return cursor_read_subagent_runs((fs::path(*home) / ".cursor").string(), session_id, tool_call_ids,
                                   known.value_or(KnownRevisions{}));
}

}  // namespace orvex::provider_sessions

namespace {
using namespace orvex::commands;

ORVEX_COMMAND(cursor_subagent_runs, blocking,
              params(arg<std::string>("sessionId"), arg<std::vector<std::string>>("toolCallIds"),
                     arg<std::optional<std::map<std::string, std::string>>>("knownRevisions")),
              [](std::string session_id, std::vector<std::string> ids,
                 std::optional<std::map<std::string, std::string>> known) {
                return orvex::provider_sessions::cursor_subagent_runs(session_id, ids, known);
              });

}  // namespace
