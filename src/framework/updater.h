// The updater plugin: reads the release feed's latest.json, downloads the
// package it names for this system, checks its minisign signature against the
// configured key and only then replaces the running AppImage. A system
// package (deb, rpm) is never replaced: its package manager updates it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::framework {

class App;

struct UpdaterConfig {
  std::string feed;           // address of latest.json; empty: no automatic updates
  std::string public_key;     // minisign public key, base64
  std::string releases_page;  // shown where the program cannot update itself
  std::string target = "linux-x86_64";
};
// The build's settings (all empty unless the build sets them).
UpdaterConfig build_updater_config();

struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;
  std::string url;
  std::string signature;
  std::string raw_json;  // the whole manifest
};

// The failure texts the front end recognises.
inline constexpr char k_no_endpoints[] = "updater does not have any endpoints set";

// -1, 0 or 1 as version a is older than, equal to or newer than b
// (numeric dot-separated parts, a leading "v" ignored, a pre-release before its release).
int compare_versions(const std::string& a, const std::string& b);

// The newer release, or nothing when the feed offers none newer than `current`.
Result<std::optional<UpdateInfo>> check_for_update(const UpdaterConfig& config, const std::string& current);

// Download events: "Started" (content length or none), "Progress" (chunk), "Finished".
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;
  std::uint64_t chunk_length = 0;
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// Downloads the update beside `target`, checks its signature and then renames
// it over `target`. A cut-short, unsigned or wrongly signed download leaves
// `target` as it was.
Status download_and_install(const UpdaterConfig& config, const UpdateInfo& update, const std::filesystem::path& target,
                            const DownloadListener& listener);

// "deb" or "rpm" when that package manager owns `executable`, "appimage" when
// the program runs from an AppImage, else "".
std::string bundle_type(const std::filesystem::path& executable);

// plugin:updater|check, plugin:updater|download_and_install (progress as
// "updater://download" events to the calling window), plugin:app|bundle_type.
void register_updater(App& app, UpdaterConfig config);

}  // namespace orvex::framework
