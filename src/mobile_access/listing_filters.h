// Small decisions shared by listings: the phone's session search and its cap
// of sessions per project, and which listening programs count as local
// development servers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/value.h"

namespace orvex::mobile_access {

// True for an empty query, or when the lower-cased "title", "model" or
// "branch" text holds `query` (already lower case).
bool session_matches_query(std::string_view query, const json::Value& session);

// Counts the session under its "projectId" text ("" without one) and keeps
// the first 20 of a project, later ones only when busy or of an orvo.
bool session_listing_keep(std::map<std::string, std::size_t, std::less<>>& counts, const json::Value& session);

inline constexpr std::array<std::string_view, 28> dev_server_process_names = {
    "node",    "bun",      "deno",  "python",  "python3", "pythonw", "php",         "ruby",    "java",   "dotnet",
    "go",      "hugo",     "caddy", "nginx",   "httpd",   "uvicorn", "gunicorn",    "flask",   "rails",  "puma",
    "air",     "wrangler", "workerd", "vite",  "next-server", "esbuild", "jekyll", "zola"};

struct Listener {
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
};

struct DevServerEntry {
  std::string name;
  std::uint16_t port = 0;
};

// The listener's program when it is a known development server: its name as
// found, without a trailing ".exe" in any letter case.
std::optional<DevServerEntry> local_dev_server_entry(const std::unordered_map<std::uint32_t, std::string>& names,
                                                     const Listener& listener);

}  // namespace orvex::mobile_access
