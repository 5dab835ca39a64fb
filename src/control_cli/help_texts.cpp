// The help texts of the two clients and their action lists.
#include <array>
#include <string>

#include "control/control_host.h"
#include "control_cli/control_cli.h"

namespace orvex::control_cli {

namespace {

// The size is spelled out, so a thirteenth name fails to compile unless the 12 is raised, while a
// removed name would leave an empty view at the end. The order is the one kControlHelp describes
// the actions in; a new action needs an entry in both places.
constexpr std::array<std::string_view, 12> kControlActions{
    "list", "delegate", "get", "steer", "message", "retry", "cancel", "wait", "review", "finish", "respond", "answer"};

// Names take the form group, dot, verb, and kAppHelp shows the same 50 spellings with sample
// input. The order here differs: this list opens with session_manager, the help with models. The
// explicit count has to change with the entries, since a count left too high pads the array with
// empty names.
constexpr std::array<std::string_view, 50> kAppActions{
    "session_manager.list", "session_manager.read", "session_manager.write", "session_manager.delete",
    "session_manager.start", "session_manager.remove", "session_manager.clear", "models.list", "sessions.list",
    "sessions.read", "sessions.send", "sessions.draft", "sessions.start", "sessions.stop", "sessions.archive",
    "sessions.delete", "worktrees.list", "worktrees.create", "folders.list", "folders.move", "notes.list",
    "notes.read", "notes.write", "tasks.list", "tasks.read", "tasks.write", "tasks.delete", "clickup.lists",
    "clickup.tasks", "clickup.create", "clickup.update", "activity.read", "whiteboard.draw", "whiteboard.read",
    "artifacts.list", "artifacts.read", "artifacts.write", "soul.read", "soul.update", "memory.read",
    "memory.search", "memory.add", "memory.replace", "memory.remove", "habits.list", "habits.add",
    "habits.update", "habits.run", "habits.remove", "chat.card"};

// A raw string, so line breaks, quotes and indentation reach the terminal exactly as typed, and a
// closing parenthesis directly followed by a double quote would end it early. Its only placeholder
// is {exe} in the usage line; the other braces belong to JSON samples and must come through
// untouched. The text ends without a line break.
constexpr std::string_view kControlHelp = R"(Orvex local control — supervise this orchestration run from the lead agent.

Usage: {exe} control ACTION [--json JSON | --input FILE|-] [--request-id ID]

Actions:
  list
      The run, every task with its status and latest result, and the harness
      and model IDs you may assign.
  delegate {"title":"...","harness":"...","model":"...","prompt":"...","files":["src"],"dependsOn":["task-id"]}
      Queue a worker; returns its taskId. model is optional and defaults to the
      first model allowed for the harness. files is the write scope:
      project-relative paths, a directory covers its descendants, ["."]
      reserves the whole checkout. dependsOn names tasks that must be reviewed
      first.
  get {"taskId":"..."}
      One task with its latest result.
  steer {"taskId":"...","text":"..."}
      Redirect a worker that is still running.
  message {"taskId":"...","text":"..."}
      Send a stopped worker another turn in its existing scope.
  retry {"taskId":"...","text":"...","files":["src"]}
      Retry a stopped worker with corrected write scopes.
  cancel {"taskId":"..."}
      Cancel a running or queued task.
  wait {"timeoutSeconds":20}
      Block until a task changes state or the time-out (0 to 25 seconds);
      returns at once when the run is paused or stopped, or nothing runs or
      waits.
  review {"taskId":"..."}
      Accept a completed task's result.
  finish
      End the run once every task is accepted or cancelled.
  respond {"taskId":"...","requestId":1,"decision":"allow"}
      Answer an approval an agent is blocked on ("allow" or "deny").
  answer {"taskId":"...","requestId":1,"answers":{"question-id":["option-id"]}}
      Answer an agent's question; {"taskId":"...","requestId":1,"skip":true}
      skips it instead.

The usual loop: list, then delegate, then wait or get. Steer an agent that
drifts; unblock one with respond or answer. Inspect the changes, send message
for corrections, review each task, then finish.

While the run is paused, list, get and wait still report the reason and the
recovery steps. Stop polling, explain the pause and ask the user to click
Resume in Orvex. A policy-blocked worker stays stopped until you message,
retry or cancel it.

Output: one line of JSON on standard output. The exit code is 0 when "ok" is
true and 1 otherwise.

Input: one JSON object; unknown fields are rejected rather than ignored. Pass
it as --json '<JSON>', from a file with --input FILE, or on standard input
with --input -.

Request IDs: the run applies each request ID at most once. A failed reply
reports the ID whenever the outcome is unknown; retry with that same
--request-id. Retrying a delegate under a fresh ID would queue a second
worker.

Tasks run inside Orvex; this process ending never cancels them.

Orvex sets ORVEX_CONTROL_ENDPOINT and ORVEX_CONTROL_TOKEN for the lead agent's
process only. Never print them.)";

// Goes through the same substitution as kControlHelp, with {exe} again only in the usage line.
// Samples such as an empty {} pair are literal text, which is why the template can't be handed to
// a brace-based formatter like std::format. The text has no final line break either.
constexpr std::string_view kAppHelp = R"(Orvex app access — use in a thread enabled by /operator.

Never edit Orvex's internal SQLite rows: that bypasses live agents and the
Session Manager run ledger. Saving assistant text into a session is no
evidence that a provider ran.

Usage: {exe} app ACTION [--json JSON | --input FILE|-] [--request-id ID]

An orvo working on several projects adds "project" (a path or a project
name) to the sessions.*, worktrees.*, folders.* and tasks.* actions; with a
single project it may leave it out.

Models
  models.list {}
      The harnesses and model IDs sessions may start with.

Sessions
  sessions.list {}
  sessions.read {"sessionId":"...","limit":20,"before":"block-id","maxChars":20000}
  sessions.send {"sessionId":"...","prompt":"...","notifyOnComplete":true}
      Continue a session with a new turn.
  sessions.draft {"sessionId":"...","prompt":"..."}
      Leave a draft in a session's composer without sending it.
  sessions.start {"prompt":"...","harness":"claude","model":"...","runtimeMode":"supervised","workspaceMode":"local"}
      Start a session; "draft":true leaves the prompt unsent, "reveal" shows
      it, "workspaceMode":"worktree" with "worktreeBase" gives it a worktree.
  sessions.stop {"sessionId":"..."}
  sessions.archive {"sessionId":"..."}
  sessions.delete {"sessionId":"..."}

Worktrees
  worktrees.list {}
  worktrees.create {"branch":"ox/topic","base":"main"}
      "existing":true checks out a branch that already exists.

Folders
  folders.list {}
  folders.move {"sessionId":"...","folderId":"..."}
      Or "newFolderName" to file the session in a new folder.

Session Manager
  session_manager.list {"status":"todo","projectCwd":"/path","query":"...","limit":20,"offset":0}
  session_manager.read {"id":"..."}
  session_manager.write {"title":"...","projectCwd":"/path","prompt":"...","harness":"claude","model":"..."}
      Without "id" a new Todo is made; with it the Todo is updated.
  session_manager.delete {"id":"..."}
  session_manager.start {"id":"..."}
  session_manager.remove {"id":"...","runId":"..."}
  session_manager.clear {"status":"done"}

Notes
  notes.list {"limit":20,"offset":0}
  notes.read {"id":"..."}
  notes.write {"title":"...","body":"...","tags":["..."]}

Tasks
  tasks.list {"status":"open","tags":["..."],"query":"...","limit":20}
  tasks.read {"id":"..."}
  tasks.write {"title":"...","body":"...","status":"open","tags":["..."],"subtasks":[{"title":"..."}]}
  tasks.delete {"id":"..."}

ClickUp
  clickup.lists {}
  clickup.tasks {"list":"...","includeClosed":false}
  clickup.create {"list":"...","name":"...","description":"...","dueDate":"2026-01-31"}
  clickup.update {"id":"...","status":"...","done":true}

Activity
  activity.read {"start":1767225600000,"end":1767312000000,"include":["apps"]}

Whiteboard
  whiteboard.read {"sheetId":"..."}
  whiteboard.draw {"name":"...","ops":[{"op":"add","type":"rectangle","x":0,"y":0,"width":200,"height":100}]}

Artifacts
  artifacts.list {"kind":"report","limit":20}
  artifacts.read {"id":"..."}
  artifacts.write {"kind":"report","title":"...","body":"...","summary":"..."}

Soul
  soul.read {}
  soul.update {"text":"...","expectedHash":"..."}

Memory
  memory.read {"topic":"..."}
  memory.search {"query":"...","since":"2026-01-01"}
  memory.add {"fact":"...","topic":"...","until":"2026-12-31"}
  memory.replace {"find":"...","fact":"...","topic":"..."}
  memory.remove {"find":"...","topic":"..."}

Habits
  habits.list {}
  habits.add {"name":"...","instructions":"...","schedule":"daily 09:00"}
  habits.update {"id":"...","enabled":false}
  habits.run {"id":"..."}
  habits.remove {"id":"..."}

Chat cards
  chat.card {"type":"pr","repo":"owner/name","number":1,"note":"..."}

Output: one line of JSON on standard output; the exit code is 0 when "ok" is
true and 1 otherwise. Pass input on standard input with --input -. Never
print Orvex's credentials (ORVEX_APP_ENDPOINT, ORVEX_APP_TOKEN). After an
uncertain result, retry with the same --request-id.)";

// Copies the template from left to right, swapping each {exe} for the quoted program path. For
// "Usage: {exe} app" and the path /opt/orvex it appends "Usage: ", then /opt/orvex, then " app".
// Inserted text goes straight to the output and is not searched again, so a path that itself
// contains {exe} can't cause an endless loop.
std::string fill_exe(std::string_view templ) {
  // When the program's own path can't be determined, the help still works and shows the bare name
  // orvex.
  auto exe = control::current_exe_path_text();
  // Quoting happens before the substitution so that the usage line can be pasted into a shell. By
  // the rule in the header, /opt/orvex stays bare and '/opt/My App/orvex' gets single quotes; the
  // fallback name has no blank and stays bare too.
  std::string quoted = shell_quote(exe ? *exe : std::string("orvex"));
  std::string out;
  std::string_view rest = templ;
  // The condition assigns the position before comparing it, so the uninitialised variable is not
  // read early. Each search starts at the front of the shortened view, which makes the position
  // relative to what is left and not to the whole template.
  for (std::size_t at; (at = rest.find("{exe}")) != std::string_view::npos;) {
    out.append(rest.substr(0, at));
    out.append(quoted);
    // Five is the length of {exe}, so a renamed placeholder needs a new number here. The search
    // matched the full token, hence position plus five can't run past the end of the view, which
    // remove_prefix requires.
    rest.remove_prefix(at + 5);
  }
  // Adds what follows the last placeholder, or the whole template when it holds none.
  out.append(rest);
  return out;
}

}  // namespace

// Both spans point into constant arrays that live as long as the program, so callers may keep them
// and the names inside without copying. The span takes its length from the array type, so nothing
// here changes when an action is added.
std::span<const std::string_view> control_actions() { return kControlActions; }
std::span<const std::string_view> app_actions() { return kAppActions; }

// Both help functions build a fresh string on each call and look the program path up again;
// nothing is cached, and the caller owns the result.
std::string control_cli_help() { return fill_exe(kControlHelp); }
std::string app_cli_help() { return fill_exe(kAppHelp); }

}  // namespace orvex::control_cli
