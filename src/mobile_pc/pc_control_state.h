// What the computer-control methods keep between requests, behind one lock
// that is held only for short copies and updates.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "common/breakable_lock.h"
#include "json/codec.h"
#include "json/value.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "platform/system_counters.h"
#include "records/phone_share_records.h"
#include "process_stats/process_stats.h"

namespace orvex::mobile_pc {

struct PcControlState {
  std::optional<platform::CpuTimes> cpu;
  // The phone apps list and where it is saved (none before the start-up load).
  std::vector<records::Shortcut> apps;
  std::optional<std::filesystem::path> apps_file;
  std::optional<std::chrono::steady_clock::time_point> network_at;
  platform::NetworkTotals network;
  std::optional<process_stats::GpuUsageSampler> gpu;
  process_stats::CpuSampleTable process_cpu;
  // phone fingerprint -> (ms when it arrived, the sanitised report)
  std::map<std::string, std::pair<std::uint64_t, json::Value>> phone_reports;
};

BreakableLock<PcControlState>& pc_control_state();
// The state's lock; its holder calls `mobile_pc_state_ensure` first.
void mobile_pc_state_ensure(PcControlState& state);

std::atomic<std::int64_t>& pc_monitor_off_mark();

// The routines of the methods, each given the request's params.
Result<json::Value> pc_stats();
Result<json::Value> pc_apps();
Result<json::Value> pc_app_action(const json::Value& params);
Result<json::Value> pc_shortcuts();
Result<json::Value> pc_shortcut(framework::App* app, const json::Value& params);
Result<json::Value> pc_screenshot(framework::App& app, const std::string& phone, const ShareFileOffer& offer);
// The report of "phone.stats" with every key, refused values null.
json::Value phone_stats_report(const json::Value& params);
// Writes a settings file whole through "{name}.json.tmp"; a failure goes to
// standard error after `failure_prefix` (the old file stays).
template <class T>
void save_settings_file(const std::filesystem::path& file, const T& value, const char* failure_prefix) {
  auto text = json::to_pretty_json(value);
  if (!text) return;
  std::filesystem::path temp = file;
  temp.replace_extension("json.tmp");
  if (Status saved = write_file_atomically(file, *text, temp); !saved)
    std::fprintf(stderr, "%s%s\n", failure_prefix, saved.error().c_str());
}

// The system's and the display's own processes, which the phone may close
// but never end.
bool is_protected_process(std::string_view name);

// The windows of a program (its /proc executable equal to `program`), by pid
// ascending; every window of the pids asked to close.
std::vector<std::uint32_t> pc_windowed_pids_of_program(const std::string& program);
Result<json::Value> pc_post_close_windows(std::uint32_t pid);
Result<json::Value> pc_show_windows(const std::vector<std::uint32_t>& pids, bool maximize);

// The phone status commands, given the paired phones (fingerprint, name).
Status mobile_pc_push_to_phones(const std::vector<std::pair<std::string, std::string>>& phones, const std::string& kind,
                                const json::Value& payload);
Result<json::Value> mobile_pc_phone_stats(const std::string& window,
                                          const std::vector<std::pair<std::string, std::string>>& phones);
Status mobile_pc_ring(const std::string& window, const std::vector<std::pair<std::string, std::string>>& phones,
                      bool start);

// The whole screen into a PNG file (RGB), written whole or not at all.
Result<json::Value> capture_screen_png(const std::filesystem::path& path);

}  // namespace orvex::mobile_pc
