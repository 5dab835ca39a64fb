// The application context: the fixed description of the desktop program the
// framework reads once at start (identity, the "main" window, the pages'
// security policy, the embedded front end).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/assets.h"
#include "framework/window.h"

namespace orvex::app {

inline constexpr std::string_view kProductName = "Orvex";
inline constexpr std::string_view kExecutableName = "orvex";
inline constexpr std::string_view kVersion = "0.16.0-local79";
inline constexpr std::string_view kIdentifier = "com.orvex.desktop";

struct SemanticVersion {
  unsigned long major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly.
Result<SemanticVersion> parse_semver(std::string_view text);

struct AppContext {
  std::string product_name;
  std::string executable_name;
  std::string version;
  SemanticVersion package_version;
  std::string identifier;
  std::vector<framework::WindowConfig> windows;  // created at start: only "main"
  const framework::AssetTable* assets = nullptr;
};

// The "main" window's settings, also the template of every workspace window.
framework::WindowConfig main_window_config();

// Builds the context around the embedded asset table.
Result<AppContext> build_context(const framework::AssetTable& assets);

// The content-security policy of a page of the application scheme: the fixed
// directives, with the script hashes of the table for that page.
std::string page_security_policy(const framework::AssetTable& assets, std::string_view page_path,
                                 std::string_view media_origin = {});

// The development build's policy of a page the development server sent: the
// same directives, connect-src also reaching the server (plain http and its
// WebSocket, by the loopback name and the IPv4 loopback address), and
// script-src the hashes of that page's inline scripts.
std::string development_page_security_policy(const std::vector<std::string>& script_hashes,
                                             std::string_view media_origin = {});

}  // namespace orvex::app
