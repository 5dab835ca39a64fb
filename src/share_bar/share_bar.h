// The share bar: a small floating window, opened and closed by its own
// global shortcut, from which the user sends things to a paired phone. The
// core owns the window, its shortcut and its remembered place
// (share-bar.json); the page draws the phone share composer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "records/composer_records.h"

namespace orvex::share_bar {

inline constexpr char k_label[] = "share-bar";
inline constexpr char k_default_shortcut[] = "Control+Option+KeyH";
inline constexpr int k_width = 440;  // logical pixels
inline constexpr int k_height = 176;
inline constexpr int k_min_width = 320;
inline constexpr int k_min_height = 136;
inline constexpr int k_margin = 24;
inline constexpr int k_save_quiet_ms = 600;

struct ShareBarState {
  std::mutex lock;
  std::optional<std::string> shortcut;  // as registered with the facility
  std::optional<std::string> accelerator;
  std::atomic<std::uint64_t> save_generation{0};
};

// Start-up: the managed state and the share bar's part of the shortcut targets.
Status share_bar_manage_state(framework::App& app);
bool share_bar_is_shortcut(framework::App& app, const std::string& shortcut);
// Main thread: hides a visible bar, else shows it (creating it the first time).
void share_bar_toggle(framework::App& app);
// On every move or resize: saves the place after 600 ms without another.
void share_bar_schedule_save(framework::App& app);
void share_bar_save_debounced(framework::App& app, std::uint64_t generation);

// The remembered place, or the bottom-right corner of the monitor under the
// pointer, in physical pixels.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<records::Frame> saved_frame_place(const records::Frame& saved, const std::vector<Area>& areas);
records::Frame default_place(const Area& area, double scale);

std::filesystem::path share_bar_settings_path(const std::filesystem::path& app_data);
// Unreadable or broken files give no frame.
std::optional<records::Frame> read_saved_frame(const std::filesystem::path& file);
// Through share-bar.json.tmp; a failed rename is written to standard error.
void write_saved_frame(const std::filesystem::path& file, const records::Frame& frame);

}  // namespace orvex::share_bar
