/*
 * Receives a session's hook reports over loopback HTTP and turns them into session state: the
 * phase, outstanding background work, the transcript path and held approvals. HookEndpoint::open
 * binds the port first, so url() can go into claude_hook_settings before claude_hook_accept_loop
 * starts serving. A POST passes the pre-routing check and then claude_hook_handle_request, which
 * updates the state under state_lock, records the event and, for an approval request, keeps its
 * connection thread waiting for the decision. The serving thread owns both the endpoint and a
 * reference to the session, and tears the server down once the session is no longer alive.
 */
#include "claude_interactive/hook_endpoint.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <list>
#include <system_error>
#include <thread>
#include <utility>

#include "claude_interactive/approvals.h"
#include "common/unicode.h"
#include "common/uuid.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;

struct HookEventTimeout {
  std::string_view name;
  int seconds;
};

// The number becomes the hook's "timeout" in the settings. An approval request is answered only
// after await_approval returns, so a short limit on its event would cut the wait off.
constexpr std::array<HookEventTimeout, 16> kHookEvents{{
    {"SessionStart", 10}, {"SessionEnd", 10}, {"UserPromptSubmit", 10}, {"Stop", 10},
    {"StopFailure", 10}, {"PreCompact", 10}, {"PostCompact", 10}, {"SubagentStart", 10},
    {"SubagentStop", 10}, {"TaskCreated", 10}, {"TaskCompleted", 10}, {"Notification", 10},
    {"PreToolUse", 600}, {"PostToolUse", 10}, {"PostToolUseFailure", 10}, {"PermissionRequest", 600},
}};

// A missing member and one that is not a string both give null, so callers need a single test.
const std::string* text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  return member == nullptr ? nullptr : member->if_string();
}

bool is_main_agent(const json::Value& report) {
  const json::Value* agent = report.find("agent_id");
  return agent == nullptr || agent->is_null();
}

// Looks for the markers anywhere in the text, not as whole words: "make && make test" counts
// because it contains "&". A hit therefore means the command may leave something running, not that
// it does.
bool command_may_detach(std::string_view command) {
  for (std::string_view marker : {"&", "nohup", "start-process", "disown"})
    if (ascii_folded_contains(command, marker)) return true;
  return false;
}

// Replaces the tracked "task:" entries with those the report lists as unfinished and leaves
// "agent:" entries alone. With {task:a, task:b, agent:c} tracked and a report of b "running" and d
// "completed", the result is {task:b, agent:c}. If either list is missing, the old entries stay
// and the state is marked uncertain.
void reconcile_background_tasks(InteractiveSessionState& state, const json::Value& report) {
  const json::Array* tasks = report["background_tasks"].if_array();
  const json::Array* crons = report["session_crons"].if_array();
  if (tasks == nullptr || crons == nullptr) {
    state.background_uncertain = true;
    return;
  }
  std::erase_if(state.background_work, [](const std::string& entry) { return entry.starts_with("task:"); });
  // An assignment, not an "or": a complete report also clears uncertainty left by earlier events,
  // unless session crons exist or a task below lacks its id or status.
  state.background_uncertain = !crons->empty();
  for (const json::Value& task : *tasks) {
    const std::string* id = text_member(task, "id");
    const std::string* status = text_member(task, "status");
    if (id == nullptr || status == nullptr) {
      state.background_uncertain = true;
      continue;
    }
    // Only these four statuses count as finished; an unfamiliar one keeps the task tracked as
    // running.
    if (*status != "failed" && *status != "killed" && *status != "stopped" && *status != "completed")
      state.background_work.insert("task:" + *id);
  }
}

// One thread per connection, joined when the server shuts down, so that no
// handler outlives the server it runs in.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    // Finished threads are joined whenever a new connection arrives, so the list does not grow for
    // the life of the server. Since `done` is set after the handler returns, this join waits only
    // for the thread's exit.
    std::erase_if(threads_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    // Shared between the thread and its list entry, because the thread can finish before the entry
    // is in the list.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      threads_.push_back(Worker{std::thread([fn = std::move(fn), done] {
                                  fn();
                                  *done = true;
                                }),
                                done});
    } catch (const std::system_error&) {
      // No thread: the connection is dropped unanswered.
    }
  }
  void shutdown() override {
    std::list<Worker> threads;
    {
      // The lock covers only the swap; the joins below can last as long as the slowest handler and
      // run without it.
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (Worker& w : threads) w.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Worker> threads_;
};

}  // namespace

json::Value claude_hook_settings(const std::string& hook_url, bool fast) {
  json::Object hooks;
  for (const HookEventTimeout& event : kHookEvents) {
    // All events share one URL, so the receiver tells them apart by "hook_event_name" in the body.
    json::Object hook{{"timeout", json::Value(event.seconds)}, {"type", "http"}, {"url", json::Value(hook_url)}};
    json::Object group{{"hooks", json::Array{json::Value(std::move(hook))}}, {"matcher", "*"}};
    hooks.set(std::string(event.name), json::Array{json::Value(std::move(group))});
  }
  return json::Object{{"fastMode", fast}, {"hooks", std::move(hooks)}, {"promptSuggestionEnabled", false}};
}

std::optional<std::string> claude_hook_next_phase(std::string_view current, std::string_view event) {
  if (event == "UserPromptSubmit" || event == "PreToolUse" || event == "PreCompact") return "busy";
  if (event == "SessionEnd") return "ended";
  // A turn-ending event does not undo "sending": "busy" with Stop gives "ready", but "sending"
  // with Stop stays "sending" until an event such as UserPromptSubmit makes it "busy".
  if (event == "Stop" || event == "StopFailure" || event == "PostCompact" || event == "SessionStart")
    return current == "sending" ? std::string(current) : std::string("ready");
  return std::nullopt;
}

void track_background_work(InteractiveSessionState& state, const json::Value& report) {
  const std::string* event = text_member(report, "hook_event_name");
  if (event == nullptr) return;
  const std::string* id = text_member(report, "agent_id");
  if (id == nullptr) id = text_member(report, "task_id");
  if (*event == "SubagentStart" || *event == "TaskCreated") {
    // A start without an id could never be matched with its end, so it is noted as uncertainty
    // instead of an entry. The prefix keeps an agent and a task with the same id apart.
    if (id == nullptr) state.background_uncertain = true;
    else state.background_work.insert((*event == "SubagentStart" ? "agent:" : "task:") + *id);
  } else if (*event == "SubagentStop" || *event == "TaskCompleted") {
    if (id != nullptr) state.background_work.erase((*event == "SubagentStop" ? "agent:" : "task:") + *id);
  } else if (*event == "PostToolUse") {
    if (const std::string* task = text_member(report["tool_response"], "backgroundTaskId"))
      state.background_work.insert("task:" + *task);
  } else if (*event == "PreToolUse") {
    const std::string* tool = text_member(report, "tool_name");
    const json::Value& input = report["tool_input"];
    // Nothing in this function resets detached_tool_seen, not even a Stop report, unlike
    // background_uncertain.
    if (tool != nullptr && tool->starts_with("mcp__")) state.detached_tool_seen = true;
    if (const std::string* command = text_member(input, "command");
        tool != nullptr && *tool == "Bash" && command != nullptr && command_may_detach(*command))
      state.detached_tool_seen = true;
    // Counts only a JSON true, not the text "true". No task id is read at this point; PostToolUse
    // may bring one, and the next complete Stop report recomputes the uncertainty.
    if (const json::Value* background = input.find("run_in_background");
        background != nullptr && background->is_bool() && background->as_bool())
      state.background_uncertain = true;
  } else if (*event == "Stop" && text_member(report, "agent_id") == nullptr) {
    reconcile_background_tasks(state, report);
  }
}

std::optional<fs::path> verified_transcript_path(const fs::path& account_home, std::string_view native_id,
                                                 const fs::path& reported) {
  std::error_code ec;
  // canonical resolves symlinks and ".." and fails for a path that does not exist, so both sides
  // are compared as real locations.
  const fs::path folder = fs::canonical(account_home / "projects", ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(reported, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, so "projects-old/x.jsonl" does not pass as being inside
  // "projects". The file must also have at least one component beyond the folder.
  auto [folder_end, file_at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (folder_end != folder.end() || file_at == file.end()) return std::nullopt;
  std::string expected(native_id);
  expected += ".jsonl";
  if (file.filename().string() != expected) return std::nullopt;
  return file;
}

HookAnswer claude_hook_handle_request(const std::shared_ptr<InteractiveSession>& session, std::string_view body) {
  if (body.size() > kMaxReportBytes) return {413, {}};
  auto parsed = json::parse(body);
  if (!parsed) return {400, {}};
  json::Value report = std::move(parsed).value();
  const std::string* reported_session = text_member(report, "session_id");
  // An early refusal without the lock; `alive` is tested again under state_lock because the
  // session can close in between.
  if (reported_session == nullptr || *reported_session != session->native_id || !session->alive) return {409, {}};
  const bool approval = is_claude_approval_request(report);
  const std::string* event_text = text_member(report, "hook_event_name");
  const std::string event = event_text == nullptr ? std::string() : *event_text;
  {
    std::unique_lock lock(session->state_lock);
    InteractiveSessionState& state = session->state;
    if (!session->alive) return {409, {}};
    state.last_activity = std::chrono::steady_clock::now();
    track_background_work(state, report);
    // A subagent's report must not move the phase: its end does not mean that the main agent is
    // ready.
    if (is_main_agent(report)) {
      if (auto next = claude_hook_next_phase(state.phase, event)) state.phase = std::move(*next);
      if ((event == "Stop" || event == "StopFailure" || event == "SessionEnd") && release_open_approvals(state))
        session->changed.notify_all();
      // A path already stored is replaced only by a verified one.
      if (const std::string* path = text_member(report, "transcript_path")) {
        if (auto verified = verified_transcript_path(session->account_home, session->native_id, *path))
          state.transcript_path = std::move(*verified);
        else if (state.fork_pending && !state.transcript_path)
          state.transcript_path = fs::path(*path);
      }
    }
    // Comes after the phase step, so that an approval request on PreToolUse ends as "permission"
    // and not "busy".
    if (approval) state.phase = "permission";
  }
  // state_lock is released by now. Waiting for a decision while holding it would block other
  // reports and the serving thread's check for the session's end.
  const std::uint64_t request_id = record_hook_event(*session, report);
  json::Value answer = approval ? await_approval(*session, request_id) : json::Value(json::Object{});
  return {200, json::to_text(claude_hook_permission_response(event, answer))};
}

struct HookEndpoint::Impl {
  httplib::Server server;
  std::string route;
  int port = 0;
};

HookEndpoint::HookEndpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
HookEndpoint::~HookEndpoint() = default;

Result<std::unique_ptr<HookEndpoint>> HookEndpoint::open() {
  auto impl = std::make_unique<Impl>();
  impl->route = "/hook/" + new_uuid_v4();
  // A held approval occupies its thread for the whole wait; with one thread per connection it does
  // not use up a fixed pool that other reports need.
  impl->server.new_task_queue = [] { return new ThreadPerConnection; };
  impl->server.set_payload_max_length(kMaxReportBytes);
  // One request per connection, so a thread ends with its answer and does not linger for a next
  // request.
  impl->server.set_keep_alive_max_count(1);
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) return make_error("Could not open the Claude hook endpoint on 127.0.0.1");
  return std::unique_ptr<HookEndpoint>(new HookEndpoint(std::move(impl)));
}

std::uint16_t HookEndpoint::port() const { return static_cast<std::uint16_t>(impl_->port); }

std::string HookEndpoint::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + impl_->route; }

Status claude_hook_accept_loop(std::unique_ptr<HookEndpoint> endpoint, std::shared_ptr<InteractiveSession> session) {
  HookEndpoint::Impl& impl = *endpoint->impl_;
  // The handlers stored in the server hold the session weakly; each request locks it for its own
  // duration and answers 409 once it is gone.
  std::weak_ptr<InteractiveSession> weak = session;
  // Refusals that need no body: a foreign method or target, or too many
  // requests already held for a decision.
  impl.server.set_pre_routing_handler([route = impl.route, weak](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST" || req.target != route) {
      res.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    }
    auto held = weak.lock();
    if (!held) {
      res.status = 409;
      return httplib::Server::HandlerResponse::Handled;
    }
    std::lock_guard lock(held->state_lock);
    if (held->state.approval_decisions.size() >= kMaxDecisionSlots) {
      res.status = 503;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  impl.server.Post(impl.route, [weak](const httplib::Request& req, httplib::Response& res) {
    auto held = weak.lock();
    HookAnswer answer = held ? claude_hook_handle_request(held, req.body) : HookAnswer{409, {}};
    res.status = answer.status;
    if (answer.status == 200) res.set_content(answer.body, "application/json");
  });
  try {
    // Success means that this thread started, not that the server is already accepting.
    std::thread([endpoint = std::move(endpoint), session = std::move(session)]() mutable {
      httplib::Server& server = endpoint->impl_->server;
      // Set once listening has returned, so that the wait before stop() also ends when the
      // listener failed and is_running() never became true.
      std::atomic<bool> listened{false};
      std::thread listener([&server, &listened] {
        server.listen_after_bind();
        listened = true;
      });
      {
        // The 100 ms limit lets the loop notice `alive` turning false even without a notification.
        std::unique_lock lock(session->state_lock);
        while (session->alive) session->changed.wait_for(lock, std::chrono::milliseconds(100));
      }
      // A stop before the listener runs would be lost.
      while (!server.is_running() && !listened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      server.stop();
      // listen_after_bind returns after the task queue's shutdown has joined the connection
      // threads, so no handler is running when the endpoint is destroyed.
      listener.join();
    }).detach();
  } catch (const std::system_error& e) {
    return make_error(std::string("Could not start the Claude hook endpoint: ") + e.what());
  }
  return ok_status();
}

}  // namespace orvex::claude_interactive
