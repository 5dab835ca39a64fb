// Keeps the windows usable when their page process dies or hangs: reloads
// the page, or throws the window away and builds it again under its label,
// or only records the failure; gives up on a window that keeps failing. Every
// failure and outcome goes to standard error and to webview-crashes.log.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.h"

namespace orvex::app {

enum class ProcessFailureKind {
  BrowserProcessExited,     // 0: rebuild the window
  PageProcessExited,        // 1: reload the page
  PageProcessUnresponsive,  // 2: log only
  FrameProcessExited,       // 3
  GpuProcessExited,         // 6
  Other,                    // any other number
};

struct ProcessFailure {
  ProcessFailureKind kind = ProcessFailureKind::BrowserProcessExited;
  int number = 0;
};

ProcessFailure process_failure_from_kind(int number);
// "page process exited", "process failure kind 5", ...
std::string failure_kind_text(const ProcessFailure& failure);

// What a window looked like when a rebuild was decided.
struct PendingRebuild {
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  bool visible = true;
  bool maximized = false;
};

class WebviewRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // Recoveries of the window younger than two minutes (older ones dropped).
  std::size_t recent_attempts(const std::string& label, Clock::time_point now);
  // Counts a started recovery and makes the window's notice due.
  void record_attempt(const std::string& label, Clock::time_point now);
  // True once per recovery of the window.
  bool take_notice(const std::string& label);

  void store_pending(const std::string& label, PendingRebuild pending);
  void mark_rebuild(Clock::time_point now);
  // True when the latest rebuild was decided or started under 15 s ago.
  bool rebuilt_recently(Clock::time_point now);

  // Called when a window has been destroyed: when a rebuild was pending for
  // it, starts it and answers true (the destruction was no user's close).
  bool take_pending_rebuild(framework::App& app, const std::string& label);

 private:
  std::mutex attempts_mutex_;
  std::map<std::string, std::vector<Clock::time_point>> attempts_;
  std::mutex notice_mutex_;
  std::set<std::string> notice_due_;
  std::mutex pending_mutex_;
  std::map<std::string, PendingRebuild> pending_;
  std::mutex last_mutex_;
  std::optional<Clock::time_point> last_rebuild_;
};

// The decision for one failure (main thread).
void handle_webview_failure(framework::App& app, const std::string& label, ProcessFailure failure,
                            WebviewRecovery::Clock::time_point now = WebviewRecovery::Clock::now());

// Sends the window's page-process failures to handle_webview_failure.
void install_webview_failure_handler(framework::Window& window);

// Builds the window again under its label and restores its geometry; runs on
// a thread of its own.
void rebuild_window(framework::App& app, const std::string& label, PendingRebuild pending);

// Appends "YYYY-MM-DD HH:MM:SS UTC {message}" to webview-crashes.log in the
// application-data folder; failures are swallowed.
void webview_crash_log_append(const std::string& message);
// The time stamp of a log line for seconds since 1970 (UTC).
std::string crash_log_time_stamp(std::int64_t seconds);

}  // namespace orvex::app
