/*
 * Takes a launch from the composer to a workspace window through a bounded queue. Submitting
 * checks the values, stores the attachments off the main thread, then queues the launch for one
 * window and announces it with an event that carries no data. Workspace windows fetch launches
 * with the take command and remove them with the acknowledge command. A launch stays queued
 * between those two steps, so it can be taken again if its window disappears. Every access to the
 * queue here is made under queue_lock by the command or function that owns the step.
 */
#include "quick_composer/launch_queue.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app_services/window.h"
#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/uuid.h"
#include "framework/window.h"
#include "quick_composer/git_popup.h"
#include "quick_composer/on_main.h"
#include "quick_composer/screenshots.h"

namespace orvex::quick_composer {

namespace {

constexpr std::array<std::string_view, 13> k_harnesses = {"claude", "codex", "cursor", "grok", "opencode",
                                                          "pi", "omp", "fx", "antigravity-cli", "cline",
                                                          "hermes", "devin", "command-code"};
// The largest value up to which a double, and so a JavaScript number, holds every whole number
// exactly.
constexpr std::uint64_t k_max_safe_integer = (std::uint64_t{1} << 53) - 1;

// Strips ASCII white space without consulting the locale. Text made of white space alone becomes
// empty, which is how the checks below detect blank values.
std::string trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool is_folder(const std::string& path) {
  // With an error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Words the failure as if reading the command's argument had failed, so these errors look like
// those for a malformed request.
std::string read_failure(std::string_view reason) {
  return commands::invalid_args_message("request", "quick_composer_submit", reason);
}

}  // namespace

Status check_launch_values(const records::QuickLaunch& launch) {
  if (std::find(k_harnesses.begin(), k_harnesses.end(), launch.harness) == k_harnesses.end())
    return make_error(read_failure("unknown harness `" + launch.harness + "`"));
  for (const records::QuickAttachment& a : launch.attachments)
    if (a.size > k_max_safe_integer)
      return make_error(read_failure("attachment size " + std::to_string(a.size) + " is above 2^53 - 1"));
  return ok_status();
}

// A missing mode means "current". That mode allows a worktree folder but no base; "worktree"
// allows a base, which may be missing but not blank, and no folder. So mode "worktree" with base
// "main" passes, and the same base with mode "current" is refused.
Status check_quick_workspace(const records::QuickLaunch& launch) {
  const std::optional<std::string>& mode = launch.workspace_mode;
  bool valid = true;
  if (!mode || *mode == "current") valid = !launch.worktree_base.has_value();
  else if (*mode == "worktree")
    valid = (!launch.worktree_base || !trimmed(*launch.worktree_base).empty()) && !launch.worktree_cwd.has_value();
  else valid = false;
  if (!valid) return make_error("Select a valid workspace for this session.");
  // Reached with a folder just in "current" mode. The disk is asked because the folder may have
  // been deleted since it was picked.
  if (launch.worktree_cwd && (trimmed(*launch.worktree_cwd).empty() || !is_folder(*launch.worktree_cwd)))
    return make_error("This worktree is no longer available. Select another working copy.");
  return ok_status();
}

// Stops at the first attachment that fails, and its name goes into the message. The path must lead
// to a regular file at this moment, so a folder or a deleted file is refused.
Status check_quick_attachments(const records::QuickLaunch& launch) {
  if (launch.attachments.size() > k_max_attachments) return make_error("You can attach up to 20 files.");
  if (!launch.attachments.empty() && launch.harness == "fx")
    return make_error("This provider does not support attachments.");
  for (const records::QuickAttachment& a : launch.attachments) {
    bool kind = a.kind == "file" || a.kind == "image" || a.kind == "audio";
    if (a.id.empty() || a.name.empty() || a.mime_type.empty() || !kind || !is_file(a.path))
      return make_error("Could not read attachment: " + a.name);
  }
  return ok_status();
}

// The checks in memory come before those that touch the disk, and the first failure is the one
// reported.
Status check_quick_launch(const std::string& caller_label, const records::QuickLaunch& launch) {
  if (caller_label != k_composer_label) return make_error("Only the quick composer can start quick sessions.");
  TRY_STATUS(check_launch_values(launch));
  // Attachments alone are enough: a blank prompt is refused just when nothing is attached.
  if (trimmed(launch.prompt).empty() && launch.attachments.empty()) return make_error("Write a prompt first.");
  // The limit counts bytes, not characters, and a prompt of exactly 262,144 bytes passes. Letters
  // that take two bytes in UTF-8 reach it after 131,072.
  if (launch.prompt.size() > k_max_prompt_bytes) return make_error("That prompt is too long for the quick composer.");
  if (trimmed(launch.cwd).empty()) return make_error("Pick a project first.");
  TRY_STATUS(check_quick_workspace(launch));
  TRY_STATUS(check_quick_attachments(launch));
  return ok_status();
}

// Scans from the front, so the oldest suitable launch wins. With A addressed to w1 and B to w2, a
// call from w2 gets B while w1 exists, but A once w1 is gone. The entry is not removed, so the
// same caller gets it again until it acknowledges it.
std::optional<PendingLaunch> claim_pending_launch(std::deque<PendingLaunch>& queue, const std::string& caller,
                                                  const std::function<bool(const std::string&)>& window_exists) {
  for (PendingLaunch& launch : queue) {
    if (launch.target != caller && window_exists(launch.target)) continue;
    // The new address stops other windows from claiming the launch for as long as this caller
    // exists.
    launch.target = caller;
    return launch;
  }
  return std::nullopt;
}

void acknowledge_launch(std::deque<PendingLaunch>& queue, const std::string& caller, const std::string& id) {
  // Both id and target must match, so a window whose launch has been re-addressed to another can
  // no longer remove it.
  std::erase_if(queue, [&](const PendingLaunch& l) { return l.id == id && l.target == caller; });
}

namespace {

// The focused workspace window, else the first visible one, else the first.
framework::Window* pick_launch_window(framework::App& app) {
  std::vector<framework::Window*> windows = app::workspace_windows(app);
  for (framework::Window* w : windows)
    if (w->is_focused()) return w;
  for (framework::Window* w : windows)
    if (w->is_visible()) return w;
  // Null tells quick_launch_hand_over to open a new workspace window.
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace

Status quick_launch_hand_over(framework::App& app, const std::string& caller, records::QuickLaunch launch) {
  auto state = app.state<QuickComposerState>();
  if (!state) return make_error("the quick composer is not set up");
  {
    std::lock_guard lock(state->queue_lock);
    // Tested again although submit has already done so, because the queue may have filled while
    // the attachments were being stored.
    if (state->queue.size() >= k_max_waiting) return make_error(k_queue_full);
  }
  framework::Window* target = pick_launch_window(app);
  if (!target) target = TRY(app::open_workspace_window(app, launch.reveal));
  // The label is kept instead of the pointer, and the window is looked up again before it is
  // raised, as it may have gone by then.
  std::string label = target->label();
  // Read before the launch is moved into the queue.
  bool reveal = launch.reveal;
  {
    std::lock_guard lock(state->queue_lock);
    state->queue.push_back(PendingLaunch{new_uuid_v4(), std::move(launch), label});
  }
  // An open picker is cancelled before its composer is hidden, and the default request does not
  // ask for the focus back.
  quick_git_popup_close(app, CloseRequest{});
  if (framework::Window* composer = app.window(caller)) composer->hide();
  if (reveal)
    if (framework::Window* w = app.window(label)) window_bring_to_front(*w);
  // Sent after the launch is queued, so a window that reacts by taking finds it there. The event
  // has no content; the launch itself travels through the take command.
  app.emit("quick_composer_launch", "null");
  return ok_status();
}

// --- commands --------------------------------------------------------------------

namespace {

using commands::AppHandle;
using commands::CallingWindow;

// The arguments are held by value because the coroutine outlives the call that started it while it
// is suspended.
asio::awaitable<Status> submit(framework::App* app, std::string caller, records::QuickLaunch launch) {
  if (Status checked = check_quick_launch(caller, launch); !checked) co_return checked;
  if (auto state = app->state<QuickComposerState>()) {
    // An early look at the queue, so that a full one is reported before any screenshot is moved.
    // The lock ends with this block and is not held across the co_await.
    std::lock_guard lock(state->queue_lock);
    if (state->queue.size() >= k_max_waiting) co_return make_error(k_queue_full);
  }
  // Screenshots move into the attachment store before anything is queued.
  std::vector<records::QuickAttachment> attachments = std::move(launch.attachments);
  // The shared pointer is copied into the work, which keeps the captures alive while another
  // thread uses them.
  std::shared_ptr<Captures> captures = app->state<Captures>();
  if (!captures) co_return make_error("the quick composer is not set up");
  // The work is a named object: g++ 12 does not reliably keep a temporary
  // alive inside a co_await expression (it was destroyed twice).
  auto work = [captures, attachments = std::move(attachments)]() mutable {
    return persist_quick_captures(*captures, std::move(attachments));
  };
  Result<std::vector<records::QuickAttachment>> kept = co_await background_work::run_blocking_work(std::move(work));
  if (!kept) co_return make_error(kept.error());
  // The old list was moved away above; the stored attachments take its place before the launch is
  // queued.
  launch.attachments = std::move(*kept);
  // Choosing, opening and hiding windows belongs to the main thread, so the hand-over runs there
  // and its error comes back as the command's result.
  Result<bool> done = wait_on_main<bool>(
      *app,
      [app, caller, launch = std::move(launch)]() mutable -> Result<bool> {
        TRY_STATUS(quick_launch_hand_over(*app, caller, std::move(launch)));
        return true;
      },
      "Session submission was interrupted.");
  if (!done) co_return make_error(done.error());
  co_return ok_status();
}

}  // namespace

ORVEX_COMMAND(quick_composer_submit, commands::async,
              params(commands::app(), commands::webview_window(), commands::arg<records::QuickLaunch>("request")),
              [](AppHandle app, CallingWindow caller, records::QuickLaunch request) -> asio::awaitable<Status> {
                return submit(app.app(), caller.label, std::move(request));
              });

ORVEX_COMMAND(quick_composer_take, commands::sync,
              params(commands::app(), commands::window(), commands::state<QuickComposerState>("state")),
              [](AppHandle app, CallingWindow caller, QuickComposerState& state) -> std::optional<records::PendingQuickLaunch> {
                // Other windows simply get nothing, the same answer as for an empty queue.
                if (!app::is_workspace_window_label(caller.label)) return std::nullopt;
                framework::App* a = app.app();
                // Held through the search and the re-addressing, so two windows asking at once
                // cannot both claim a launch whose window is gone.
                std::lock_guard lock(state.queue_lock);
                std::optional<PendingLaunch> taken = claim_pending_launch(
                    state.queue, caller.label, [a](const std::string& label) { return a->window(label) != nullptr; });
                if (!taken) return std::nullopt;
                // The request is copied and the queued entry stays until quick_composer_ack
                // removes it.
                return records::PendingQuickLaunch{taken->id, taken->request};
              });

ORVEX_COMMAND(quick_composer_ack, commands::sync,
              params(commands::window(), commands::state<QuickComposerState>("state"), commands::arg<std::string>("id")),
              [](CallingWindow caller, QuickComposerState& state, std::string id) -> Status {
                if (!app::is_workspace_window_label(caller.label))
                  return make_error("Only a workspace can acknowledge a session.");
                std::lock_guard lock(state.queue_lock);
                // An id that matches nothing is not an error, so acknowledging twice succeeds both
                // times.
                acknowledge_launch(state.queue, caller.label, id);
                return ok_status();
              });

}  // namespace orvex::quick_composer
