/*
 * Runs the tool once per request and turns its line-by-line JSON output into a note or a
 * classified error. The prompt builders make the text; notes_agent_run_agy starts the process,
 * writes the request to its input and feeds each output line to read_agy_line until one yields a
 * reply, the output ends or the deadline passes. It then kills the process tree and hands the
 * agent a record of the run. One process-wide lock is held from before the start until that record
 * is stored, so a summary and a background note wait for each other.
 */
#include "activity/agent_run.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "activity/period_digest.h"
#include "activity/time.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "harness/cli_locator.h"
#include "harness/line_channel.h"
#include "harness/output_relay.h"
#include "harness/tool_environment.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "platform/os_error.h"

namespace orvex::activity {

namespace {

using Kind = AgyError::Kind;

// These limits count characters, not bytes. The first two bound what the run record keeps of the
// tool's output, the other two what one earlier note or one event may add to a prompt.
constexpr std::size_t kCapturedOutputLimit = 2'000;
constexpr std::size_t kCapturedErrorLimit = 1'000;
constexpr std::size_t kPreviousNoteLimit = 800;
constexpr std::size_t kExcerptLimit = 600;
// How long to wait for the end of the error output: briefly at first, and longer once the kill has
// closed whatever still held the pipe.
constexpr auto kErrorReaderWait = std::chrono::milliseconds(100);
constexpr auto kErrorReaderAfterKill = std::chrono::seconds(1);
constexpr auto kExitWait = std::chrono::seconds(3);

constexpr std::string_view kQuotaWords[] = {"429",   "rate limit", "rate-limit", "quota", "resource_exhausted",
                                            "too many requests"};
constexpr std::string_view kSignInWords[] = {"authentication required", "unauthenticated", "not logged in",
                                             "login required",          "please log in",   "please sign in",
                                             "status 401"};

// Every run of the tool, notes and summaries alike, one at a time.
std::mutex& agy_run_lock() {
  static std::mutex lock;
  return lock;
}

AgyError other(std::string message) { return AgyError{Kind::Other, std::move(message)}; }

AgyReply failed(AgyError error) { return AgyReply{false, {}, std::move(error)}; }

// A pipe may take fewer bytes than offered, so the loop goes on from the first unwritten byte. A
// call interrupted by a signal is repeated; any other error ends the write with the system's error
// text.
Status write_all(int fd, std::string_view data) {
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(platform::last_os_error_text());
    written += static_cast<std::size_t>(n);
  }
  return ok_status();
}

// Gives an empty string for a missing or blank note, so that the prompt has no heading with
// nothing under it.
std::string previous_entry_block(const std::optional<std::string>& previous) {
  if (!previous || trim_whitespace(*previous).empty()) return {};
  return "\nPrevious entry (for continuity; do not repeat it):\n" +
         squeeze_text(trim_whitespace(*previous), kPreviousNoteLimit) + "\n";
}

// Joins the first `limit` items with commas; three entries and a limit of 2 give "a, b". The list
// is not sorted here, so the caller's order decides which entries survive.
template <class T, class Item>
std::string joined(const std::vector<T>& list, std::size_t limit, Item item) {
  std::string out;
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += item(list[i]);
  }
  return out;
}

// "- Top apps: …" style lines of the desktop context, each only when its
// list has entries.
std::string desktop_lines(const records::ActivityWatchSummary& desktop, const char* apps_label,
                          const char* sites_label, std::size_t limit, std::int64_t offset_min) {
  std::string out;
  if (!desktop.apps.empty())
    out += std::string("- ") + apps_label + ": " +
           joined(desktop.apps, limit,
                  [](const records::AppUsage& a) { return a.app + " " + format_activity_duration(a.ms); }) +
           "\n";
  if (!desktop.sites.empty())
    out += std::string("- ") + sites_label + ": " +
           joined(desktop.sites, limit,
                  [](const records::WebsiteUsage& s) { return s.domain + " " + format_activity_duration(s.ms); }) +
           "\n";
  // Meetings are listed in full: their own count is passed as the limit, while apps and sites stop
  // at `limit`.
  if (!desktop.meetings.empty())
    out += "- Meetings: " +
           joined(desktop.meetings, desktop.meetings.size(),
                  [&](const records::MeetingSpan& m) {
                    return m.label + " " + format_local_clock(m.start, offset_min) + "\u2013" +
                           format_local_clock(m.end, offset_min);
                  }) +
           "\n";
  return out;
}

// Kind "turn" gives a line about a finished agent, and every other kind is worded as a prompt.
// Branch and duration appear when stored. A turn without text loses its excerpt part, but a prompt
// without text still shows empty quotes.
std::string event_line(const records::ActivityEvent& e, std::int64_t offset_min) {
  std::string time = format_local_clock(e.ts, offset_min);
  std::string project = activity_project_name(e.cwd);
  std::string branch = e.branch ? " (branch " + *e.branch + ")" : "";
  std::string excerpt = squeeze_text(e.text, kExcerptLimit);
  if (e.kind == "turn") {
    std::string after = e.duration_ms ? " after " + format_activity_duration(*e.duration_ms) : "";
    std::string line = "[" + time + "] " + e.harness + " agent finished in " + project + branch + after;
    if (!excerpt.empty()) line += ". Reply excerpt: \"" + excerpt + "\"";
    return line;
  }
  return "[" + time + "] Prompt to " + e.harness + " in " + project + branch + ": \"" + excerpt + "\"";
}

// The case of the status does not matter, so "SUCCESS" passes. A missing status or one that is not
// a string counts as a failure.
bool is_success(const json::Value* status) {
  return status && status->is_string() && ascii_lower(status->as_string()) == "success";
}

// The message of a result that did not succeed.
std::string result_failure_message(const json::Value& result) {
  const json::Value* error = result.find("error");
  if (error) {
    if (error->is_string()) return error->as_string();
    if (error->is_object()) {
      const json::Value* message = error->find("message");
      if (message && message->is_string()) return message->as_string();
    }
    // An error of another shape, such as a number or an object without a message string, is passed
    // on as JSON text, so its words can still be classified.
    return json::to_text(*error);
  }
  const json::Value* status = result.find("status");
  return "agy finished with status " + (status && status->is_string() ? status->as_string() : std::string());
}

}  // namespace

// The prompt is not among the arguments; it goes through standard input as the line
// agy_request_line builds. Both stream formats are needed, since the request is written and the
// answer read as one JSON object per line.
std::vector<std::string> agy_arguments() {
  return {"--input-format", "stream-json", "--output-format", "stream-json", "--print-timeout", "170s"};
}

// Quoting escapes the line breaks inside the prompt, so a prompt of many lines stays one line of
// input. The closing newline ends the request.
std::string agy_request_line(std::string_view prompt) {
  std::string line = R"({"event":"user","message":{"content":)";
  json::append_quoted(line, prompt);
  line += "}}\n";
  return line;
}

// The text shown to the user. NotFound has a fixed text and ignores the message; SignIn and Quota
// put the tool's own words in brackets after the advice; Other shows the message alone.
std::string antigravity_error_text(const AgyError& error) {
  switch (error.kind) {
    case Kind::NotFound:
      return kAgyNotFoundText;
    case Kind::SignIn:
      return "Antigravity CLI needs you to sign in. Run `agy` once in a terminal, then retry. (" + error.message + ")";
    case Kind::Quota:
      return "Antigravity quota or rate limit hit; retrying automatically. (" + error.message + ")";
    case Kind::Other:
      break;
  }
  return error.message;
}

// Sorts a failure by the words in it. The message is trimmed and cut first, so a word past the
// limit has no effect. Quota words are tried before sign-in words: "status 429, please sign in"
// becomes Quota.
AgyError classify_agy_failure(std::string_view message) {
  std::string cut = first_chars(trim_whitespace(message), kAgyMessageLimit);
  for (std::string_view word : kQuotaWords)
    if (ascii_folded_contains(cut, word)) return AgyError{Kind::Quota, cut};
  for (std::string_view word : kSignInWords)
    if (ascii_folded_contains(cut, word)) return AgyError{Kind::SignIn, cut};
  if (cut.empty()) return other("agy failed");
  return other(cut);
}

// Drops a carriage return only when a newline follows, so "a\r\nb" becomes "a\nb" and a lone one
// stays. Trimming and the length limit come after that.
std::string clean_note_text(std::string_view text) {
  std::string unix_lines;
  unix_lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unix_lines += text[i];
  }
  return trim_cut(unix_lines, kNoteCharLimit);
}

// Trims before cutting, so blank space around the text does not use up the limit.
std::string trim_cut(std::string_view text, std::size_t limit) {
  return truncate_chars_ellipsis(trim_whitespace(text), limit);
}

// Reads one output line. No value means the run goes on: text deltas are added to `streamed`, and
// lines that are not JSON or have an unknown event are skipped. A returned reply, good or failed,
// ends the caller's loop, so `streamed` must be one string kept for the whole run.
std::optional<AgyReply> read_agy_line(std::string_view line, std::string& streamed) {
  auto parsed = json::parse(trim_whitespace(line));
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const json::Value& v = *parsed;
  const json::Value* event = v.find("event");
  if (!event || !event->is_string()) return std::nullopt;
  if (event->as_string() == "step_update") {
    const json::Value* step = v.find("step_update");
    if (!step || !step->is_object()) return std::nullopt;
    const json::Value* type = step->find("step_type");
    if (!type || !type->is_string()) return std::nullopt;
    // A tool step fails the run at once. The caller leaves its loop on this reply and kills the
    // process tree without waiting for a result.
    if (type->as_string() == "tool") return failed(other("agy tried to use a tool; notes never need tools."));
    if (type->as_string() == "agent_response") {
      const json::Value* delta = step->find("text_delta");
      if (delta && delta->is_string()) streamed += delta->as_string();
    }
    return std::nullopt;
  }
  if (event->as_string() != "result") return std::nullopt;
  const json::Value* result = v.find("result");
  if (!result) return std::nullopt;
  if (!result->is_object()) return failed(classify_agy_failure("agy finished with status "));
  if (is_success(result->find("status"))) {
    const json::Value* response = result->find("response");
    // The response in the result is preferred. When it is missing or blank, the collected deltas
    // stand in: "- Fixed" and " tests" give "- Fixed tests". If both are blank, the run fails even
    // though its status was a success.
    bool whole = response && response->is_string() && !trim_whitespace(response->as_string()).empty();
    std::string note = clean_note_text(whole ? response->as_string() : streamed);
    if (note.empty()) return failed(other("agy returned an empty note."));
    return AgyReply{true, std::move(note), {}};
  }
  return failed(classify_agy_failure(result_failure_message(*result)));
}

// The tool's working folder, created when needed; one that already exists is not an error.
Result<std::string> notes_agent_workdir() {
  auto data = TRY(platform::app_data_folder());
  std::filesystem::path folder = data / "activity-agent";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(path_error_text(folder.string(), ec));
  return folder.string();
}

AgyReply notes_agent_run_agy(const std::string& tool, std::string_view prompt, const std::string& workdir,
                             NotesAgent& agent) {
  // Taken before the process starts and held until the run is recorded, so the agent has at most
  // one running process to track. A caller may block here for the whole length of another run.
  std::lock_guard run_lock(agy_run_lock());
  const NotesClock& clock = agent.clock();

  platform::Environment env = platform::Environment::current();
  harness::apply_agent_cli_environment(env, tool);
  platform::ChildCommand command;
  command.program = tool;
  command.args = agy_arguments();
  command.cwd = workdir;
  command.env = env.entries();
  command.stdin_stream = platform::Stdio::pipe();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = platform::Stdio::pipe();
  command.new_session = true;
  auto spawned = platform::spawn_managed_child(std::move(command));
  if (!spawned.ok()) {
    std::error_code ec;
    // System error 2 means that no such file exists. A tool file that is gone by now counts as
    // NotFound too, whatever the error says. Both returns here come before run_started and leave
    // the last run record untouched.
    if (spawned.error().find("(os error 2)") != std::string::npos || !std::filesystem::exists(tool, ec))
      return failed(AgyError{Kind::NotFound, {}});
    return failed(other("Could not start agy: " + spawned.error()));
  }
  std::unique_ptr<platform::ChildProcess> child = std::move(spawned).value();
  agent.run_started(static_cast<std::uint32_t>(child->pid()), child->identity());

  // Shared with the two detached reader threads, which may outlive this function when a pipe stays
  // open; locals captured by reference would dangle.
  auto lines = std::make_shared<harness::Channel<std::string>>();
  auto errors = std::make_shared<harness::SharedText>();
  auto errors_done = std::make_shared<harness::DoneSignal>();
  platform::UniqueFd input = child->take_stdin();
  std::optional<AgyReply> outcome;
  // Both readers start before the prompt is written. Otherwise a tool that fills its output pipe
  // while the prompt is still being sent would block, and so would the write.
  try {
    std::thread([lines, pipe = child->take_stdout()]() mutable {
      harness::pipe_lines_to_channel(std::move(pipe), *lines);
    }).detach();
    std::thread([errors, errors_done, pipe = child->take_stderr()]() mutable {
      harness::collect_stderr_whole(std::move(pipe), *errors);
      errors_done->signal();
    }).detach();
  } catch (const std::system_error& e) {
    lines->close_sender();
    errors_done->signal();
    outcome = failed(other(std::string("Could not start agy: ") + e.what()));
  }

  // The deadline is set before the request goes out, so that an answer
  // can never arrive before it exists.
  Instant deadline = clock.instant() + kAgyReplyTimeout;
  if (!outcome) {
    if (!input) outcome = failed(other("agy has no input pipe."));
    else if (Status sent = write_all(input.get(), agy_request_line(prompt)); !sent)
      outcome = failed(other("Could not send the prompt to agy: " + sent.error()));
  }

  std::string captured;
  std::string streamed;
  bool killed = false;
  auto kill_tree = [&] {
    // Runs at most once, however often it is called. Process ids below 2 are kept from the kill:
    // to the system's kill call 0 means the caller's own process group, and 1 is the init process.
    if (!killed && child->pid() >= 2) platform::kill_process_tree(*child);
    killed = true;
  };
  while (!outcome) {
    if (clock.instant() >= deadline) {
      outcome = failed(other("agy took too long and was stopped."));
      break;
    }
    // An empty result means either that the wait ran out or that the output ended. The wait may
    // end before the deadline, so if the channel is still open the loop goes round and checks the
    // clock again.
    std::optional<std::string> line = lines->recv_until(clock.wait_limit(deadline));
    if (!line) {
      if (!lines->closed_and_empty()) continue;
      // The output ended; the error output follows, from the process or,
      // when something of its tree still holds it open, once that is gone.
      if (!errors_done->wait_for(kErrorReaderWait)) {
        kill_tree();
        errors_done->wait_for(kErrorReaderAfterKill);
      }
      std::string text;
      {
        std::lock_guard lock(errors->mutex);
        text = std::string(trim_whitespace(utf8_lossy(errors->text)));
      }
      outcome = failed(text.empty() ? other("agy exited without a reply.") : classify_agy_failure(text));
      break;
    }
    // Tested before adding, so the line that crosses the limit is kept whole: at 1,990 characters
    // a line of 500 still goes in, and trim_cut shortens the text for the record. Later lines are
    // still parsed, just not kept.
    if (char_count(captured) < kCapturedOutputLimit) captured += *line + "\n";
    outcome = read_agy_line(*line, streamed);
  }
  lines->close_receiver();

  // The input stays open until here, while the reply is read. The tree is killed after a good
  // reply as well, so no process of the tool is left to run on, and the agent is told after the
  // wait for the exit.
  input.reset();
  kill_tree();
  std::optional<platform::ExitStatus> exit = child->wait_for(kExitWait);
  agent.run_killed();

  std::string error_text;
  {
    // The lock is needed because the error reader may still be adding text: after a normal reply
    // nothing has waited for it to finish.
    std::lock_guard lock(errors->mutex);
    error_text = utf8_lossy(errors->text);
  }
  // "none" stands for a process that did not exit within the wait or that ended without an exit
  // code.
  std::string code = exit && exit->code ? std::to_string(*exit->code) : "none";
  NotesAgentLastRun run;
  run.at = agent.clock().wall_ms();
  run.ok = outcome->ok;
  run.summary = outcome->ok ? "Wrote a note (" + std::to_string(char_count(outcome->note)) + " characters)"
                            : antigravity_error_text(outcome->error);
  run.output = "exit code: " + code + "\n--- stdout ---\n" + trim_cut(captured, kCapturedOutputLimit) +
               "\n--- stderr ---\n" + trim_cut(error_text, kCapturedErrorLimit);
  agent.run_recorded(std::move(run));
  return std::move(*outcome);
}

// Blocks the caller for the whole run, including any wait for a run already under way. A missing
// tool or folder returns an error without counting a failure; a run that fails is counted once.
Result<std::string> summarize_activity_period(NotesAgent& agent, std::string_view prompt) {
  auto tool = harness::locate_antigravity_cli();
  if (!tool) return make_error(kAgyNotFoundText);
  auto workdir = notes_agent_workdir();
  if (!workdir.ok()) return make_error(workdir.error());
  AgyReply reply = notes_agent_run_agy(*tool, prompt, *workdir, agent);
  if (!reply.ok) {
    agent.count_failure();
    return make_error(antigravity_error_text(reply.error));
  }
  return std::move(reply.note);
}

// Builds the prompt from the rules, the previous entry, the desktop context and the events. Events
// appear in the order given and their number is not limited here; each excerpt is cut to 600
// characters.
std::string events_note_prompt(const std::vector<records::ActivityEvent>& events,
                               const std::optional<std::string>& previous_note,
                               const records::ActivityWatchSummary& desktop, std::int64_t offset_min) {
  std::string prompt =
      "You are Orvex's activity scribe. Orvex is a desktop app where a developer drives AI coding agents.\n"
      "Write a short work-log entry for the new events below.\n"
      "Rules:\n"
      "- 1 to 3 bullet points, each starting with \"- \", past tense, at most 25 words each.\n"
      "- Say which project and what was worked on; mention meetings if listed.\n"
      "- Use only the information below. Do not run tools, open files, browse, or ask questions.\n"
      "- Reply with the bullet points only.\n";
  prompt += previous_entry_block(previous_note);
  // The heading is added only when at least one list has entries, so it never stands above
  // nothing.
  if (desktop.available && (!desktop.apps.empty() || !desktop.sites.empty() || !desktop.meetings.empty()))
    prompt += "\nDesktop context (app names and website domains only):\n" +
              desktop_lines(desktop, "Top apps", "Top sites", 5, offset_min);
  prompt += "\nEvents:\n";
  for (const auto& e : events) prompt += event_line(e, offset_min) + "\n";
  return prompt;
}

// The hour ends 3,600,000 ms after `hour_start`, and both ends are shown in local time. Unlike the
// events prompt, this one writes its desktop section without looking at `available`, so the caller
// must pass a summary that holds data. Up to ten apps and ten sites are listed instead of five, as
// they are the main evidence here.
std::string idle_hour_prompt(std::int64_t hour_start, std::int64_t offset_min,
                             const std::optional<std::string>& previous_note,
                             const records::ActivityWatchSummary& desktop) {
  std::string prompt = "You are Orvex's activity scribe. The developer used their computer between " +
                       format_local_clock(hour_start, offset_min) + " and " +
                       format_local_clock(hour_start + 3'600'000, offset_min) +
                       " without sending any prompt to an AI agent.\n"
                       "Write a short work-log entry for that hour.\n"
                       "Rules:\n"
                       "- 1 or 2 bullet points, each starting with \"- \", past tense, at most 25 words each.\n"
                       "- Say what kind of work the apps and sites suggest; mention meetings if listed. Do not "
                       "invent details.\n"
                       "- Use only the information below. Do not run tools, open files, browse, or ask questions.\n"
                       "- Reply with the bullet points only.\n";
  prompt += previous_entry_block(previous_note);
  prompt += "\nDesktop activity (app names and website domains only), " + format_activity_duration(desktop.active_ms) +
            " active:\n";
  prompt += desktop_lines(desktop, "Apps", "Sites", 10, offset_min);
  return prompt;
}

}  // namespace orvex::activity
