/*
 * Decides what to do when a window's web content fails and carries it out. A page process exit
 * leads to a reload, a browser process exit to the destruction of the window and its rebuild under
 * the same label, and other kinds are only logged. The rebuild takes two steps: the decision
 * stores the window's look by label, then take_pending_rebuild, called once the window is
 * destroyed, picks it up and starts a thread that builds the new one. WebviewRecovery carries the
 * state between the steps, each group of fields under its own mutex.
 */
#include "app_services/webview_recovery.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app_services/window.h"
#include "commands/command.h"
#include "platform/app_paths.h"

namespace orvex::app {

namespace {

constexpr auto kAttemptWindow = std::chrono::seconds(120);
constexpr auto kRebuildQuiet = std::chrono::seconds(15);
// With three attempts in 120 s, failures at 0, 10 and 20 s are recovered and one at 30 s is not.
// At 120 s the first has aged out, two remain, and recovery is tried again.
constexpr std::size_t kMaxAttempts = 3;

// Whole seconds from then to now; an instant in the future is age 0.
std::chrono::seconds age(WebviewRecovery::Clock::time_point then, WebviewRecovery::Clock::time_point now) {
  if (then >= now) return std::chrono::seconds(0);
  // Truncation doesn't shift the limits, since they are whole seconds: 119.9 s becomes 119 and
  // still counts as under 120.
  return std::chrono::duration_cast<std::chrono::seconds>(now - then);
}

void report(const std::string& message) {
  std::fprintf(stderr, "orvex: webview crash: %s\n", message.c_str());
  std::fflush(stderr);
  webview_crash_log_append(message);
}

}  // namespace

ProcessFailure process_failure_from_kind(int number) {
  switch (number) {
    case 0: return {ProcessFailureKind::BrowserProcessExited, 0};
    case 1: return {ProcessFailureKind::PageProcessExited, 1};
    case 2: return {ProcessFailureKind::PageProcessUnresponsive, 2};
    case 3: return {ProcessFailureKind::FrameProcessExited, 3};
    case 6: return {ProcessFailureKind::GpuProcessExited, 6};
    // The number is kept for the log: 5 has no kind of its own and reads "process failure kind 5".
    default: return {ProcessFailureKind::Other, number};
  }
}

std::string failure_kind_text(const ProcessFailure& failure) {
  switch (failure.kind) {
    case ProcessFailureKind::BrowserProcessExited: return "browser process exited";
    case ProcessFailureKind::PageProcessExited: return "page process exited";
    case ProcessFailureKind::PageProcessUnresponsive: return "page process unresponsive";
    case ProcessFailureKind::FrameProcessExited: return "frame process exited";
    case ProcessFailureKind::GpuProcessExited: return "GPU process exited";
    case ProcessFailureKind::Other: break;
  }
  return "process failure kind " + std::to_string(failure.number);
}

// --- state -----------------------------------------------------------------------------

std::size_t WebviewRecovery::recent_attempts(const std::string& label, Clock::time_point now) {
  std::lock_guard lock(attempts_mutex_);
  auto& list = attempts_[label];
  // Pruning happens only here, so the size returned is the count inside the window at this moment.
  // An entry exactly 120 s old is dropped.
  std::erase_if(list, [&](Clock::time_point t) { return age(t, now) >= kAttemptWindow; });
  return list.size();
}

void WebviewRecovery::record_attempt(const std::string& label, Clock::time_point now) {
  {
    std::lock_guard lock(attempts_mutex_);
    attempts_[label].push_back(now);
  }
  // The first lock is released before this one is taken, so the two mutexes are never held
  // together and need no locking order.
  std::lock_guard lock(notice_mutex_);
  // A set holds a label once: two recoveries before the page asks give a single notice.
  notice_due_.insert(label);
}

bool WebviewRecovery::take_notice(const std::string& label) {
  std::lock_guard lock(notice_mutex_);
  return notice_due_.erase(label) > 0;
}

void WebviewRecovery::store_pending(const std::string& label, PendingRebuild pending) {
  std::lock_guard lock(pending_mutex_);
  // A second decision for the same label replaces the first, so the rebuild uses the newest
  // geometry.
  pending_[label] = pending;
}

void WebviewRecovery::mark_rebuild(Clock::time_point now) {
  std::lock_guard lock(last_mutex_);
  last_rebuild_ = now;
}

bool WebviewRecovery::rebuilt_recently(Clock::time_point now) {
  std::lock_guard lock(last_mutex_);
  // False until the first rebuild is marked.
  return last_rebuild_ && age(*last_rebuild_, now) < kRebuildQuiet;
}

bool WebviewRecovery::take_pending_rebuild(framework::App& app, const std::string& label) {
  PendingRebuild pending;
  {
    std::lock_guard lock(pending_mutex_);
    auto it = pending_.find(label);
    if (it == pending_.end()) return false;
    pending = it->second;
    // Removing the entry under the same lock as the lookup lets one decision start one rebuild; a
    // later destruction of the window finds nothing and returns false.
    pending_.erase(it);
  }
  // The quiet time starts afresh here: decided at 0 s and started at 2 s, it lasts until 17 s.
  mark_rebuild(Clock::now());
  try {
    // The thread gets its own copies of the label and the geometry, but app by reference, so app
    // must outlive it.
    std::thread([&app, label, pending] { rebuild_window(app, label, pending); }).detach();
  } catch (const std::system_error& e) {
    report("window " + label + ": rebuild failed: " + e.what());
  }
  // Still true when the thread couldn't start, because the window was destroyed for a rebuild and
  // not closed by a user.
  return true;
}

// --- the decision ----------------------------------------------------------------------

void handle_webview_failure(framework::App& app, const std::string& label, ProcessFailure failure,
                            WebviewRecovery::Clock::time_point now) {
  auto recovery = app.state<WebviewRecovery>();
  if (!recovery) return;
  // Counted before this failure's own recovery is recorded, so the limit compares earlier attempts
  // only.
  std::size_t recent = recovery->recent_attempts(label, now);
  std::string outcome;
  switch (failure.kind) {
    case ProcessFailureKind::PageProcessExited: {
      if (recent >= kMaxAttempts) {
        outcome = "not recovered: too many crashes in two minutes";
        break;
      }
      framework::Window* w = app.window(label);
      // A reload that can't be started is not recorded: it uses up no attempt and makes no notice
      // due.
      if (!w || !w->reload()) {
        outcome = "reload failed";
        break;
      }
      recovery->record_attempt(label, now);
      outcome = "reloaded the page";
      break;
    }
    case ProcessFailureKind::BrowserProcessExited: {
      if (recent >= kMaxAttempts) {
        outcome = "not recovered: too many crashes in two minutes";
        break;
      }
      framework::Window* w = app.window(label);
      if (!w) {
        outcome = "rebuild failed: window gone";
        break;
      }
      // The look has to be read now, while the old window still exists; the rebuild has only this
      // copy to go by.
      PendingRebuild pending;
      pending.visible = w->is_visible();
      pending.maximized = w->is_maximized();
      auto [x, y] = w->outer_position();
      pending.position = std::make_pair(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      auto [width, height] = w->inner_size();
      // Without a usable size the field stays empty, and the new window keeps the size from its
      // configuration.
      if (width > 0 && height > 0)
        pending.size = std::make_pair(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
      // Stored before the destruction is posted, because take_pending_rebuild must find the entry
      // when the window goes.
      recovery->store_pending(label, pending);
      recovery->record_attempt(label, now);
      recovery->mark_rebuild(now);
      // Posted, so the window isn't destroyed while its own failure is still being handled. The
      // task looks it up by label again, since it may have gone in the meantime.
      bool posted = app.post_to_main([&app, label] {
        if (framework::Window* old = app.window(label)) old->destroy();
      });
      outcome = posted ? "rebuilding the window" : "rebuild failed";
      break;
    }
    default:
      outcome = "logged only";
      break;
  }
  report("window " + label + ": " + failure_kind_text(failure) + "; " + outcome);
}

void install_webview_failure_handler(framework::Window& window) {
  window.set_web_process_failure_handler([](framework::Window& w, framework::WebProcessFailure failure) {
    // A crash or the memory limit ends the page process; a hang leaves it.
    int kind = failure == framework::WebProcessFailure::Unresponsive ? 2 : 1;
    handle_webview_failure(w.app(), w.label(), process_failure_from_kind(kind));
  });
}

void rebuild_window(framework::App& app, const std::string& label, PendingRebuild pending) {
  // The visible flag is passed as the focus argument, so a window that was visible comes back
  // focused as well, and a hidden one stays hidden. The call waits until the main thread has made
  // the window.
  Result<framework::Window*> built = rebuild_workspace_window(app, label, pending.visible);
  if (!built) {
    report("window " + label + ": rebuild failed: " + built.error());
    return;
  }
  app.post_to_main([&app, label, pending] {
    framework::Window* w = app.window(label);
    if (!w) return;
    // Size and position go first and maximizing last, so that they aren't applied to a window that
    // is already maximized.
    if (pending.size) w->set_size(static_cast<int>(pending.size->first), static_cast<int>(pending.size->second));
    if (pending.position) w->move(pending.position->first, pending.position->second);
    if (pending.maximized) w->maximize();
  });
  report("window " + label + ": rebuilt after the browser process exited");
}

// --- the log ---------------------------------------------------------------------------

std::string crash_log_time_stamp(std::int64_t seconds) {
  // Times before 1970 are shown as 1970-01-01 00:00:00 UTC.
  if (seconds < 0) seconds = 0;
  // 253402300800 is 10000-01-01T00:00:00Z.
  if (seconds >= 253402300800LL) return std::to_string(seconds);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: 86400 gives "1970-01-02
  // 00:00:00 UTC". The text has 23 characters, as the cut-off above keeps the year to four digits.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

void webview_crash_log_append(const std::string& message) {
  auto folder = platform::app_data_folder();
  if (!folder) return;
  std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::error_code ec;
  // The error code is there to keep this call from throwing; if the folder can't be made, fopen
  // fails and the message is dropped.
  std::filesystem::create_directories(*folder, ec);
  std::FILE* f = std::fopen((*folder / "webview-crashes.log").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s %s\n", crash_log_time_stamp(now).c_str(), message.c_str());
  std::fclose(f);
}

ORVEX_COMMAND(take_webview_recovery, commands::sync,
              params(commands::window(), commands::state<WebviewRecovery>("state")),
              [](commands::CallingWindow caller, WebviewRecovery& recovery) {
                // Asking clears the notice, so a second call from the same window gets false until
                // another recovery is recorded.
                return recovery.take_notice(caller.label);
              });

}  // namespace orvex::app
