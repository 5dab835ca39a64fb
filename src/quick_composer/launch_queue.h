// The quick composer's launches: the checks of a submitted launch, the queue
// of launches waiting for a workspace window, and the take and acknowledge
// steps of the workspace windows' delivery loops.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "quick_composer/quick_composer.h"
#include "records/composer_records.h"

namespace orvex::quick_composer {

inline constexpr std::size_t k_max_prompt_bytes = 262'144;
inline constexpr std::size_t k_max_attachments = 20;
inline constexpr std::size_t k_max_waiting = 64;
inline constexpr char k_queue_full[] = "Too many sessions are waiting to start. Please try again shortly.";

// The checks of a launch from the composer, in their order (the caller's
// label first); an error is the message the user sees.
Status check_quick_launch(const std::string& caller_label, const records::QuickLaunch& launch);
// What no workspace window could ever take, as an argument-read message.
Status check_launch_values(const records::QuickLaunch& launch);
Status check_quick_workspace(const records::QuickLaunch& launch);
Status check_quick_attachments(const records::QuickLaunch& launch);

// The oldest launch the caller may take (addressed to it, or to a window
// that is gone), re-addressed to the caller and left queued.
std::optional<PendingLaunch> claim_pending_launch(std::deque<PendingLaunch>& queue, const std::string& caller,
                                                  const std::function<bool(const std::string&)>& window_exists);
// Removes the caller's launches with this id.
void acknowledge_launch(std::deque<PendingLaunch>& queue, const std::string& caller, const std::string& id);

// Main thread: picks the workspace window (opening a new one when there is
// none), queues the launch for it, hides the composer, brings the window
// forward when asked and emits "quick_composer_launch".
Status quick_launch_hand_over(framework::App& app, const std::string& caller, records::QuickLaunch launch);

}  // namespace orvex::quick_composer
