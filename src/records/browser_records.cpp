/*
 * Tells web browsers apart by app name, searching it for known words.
 */
#include "records/browser_records.h"

#include <array>

#include "common/utf8.h"

namespace orvex::records {

namespace {
constexpr std::array<std::string_view, 16> kBrowserWords = {
    "chrome", "chromium", "firefox", "msedge", "edge",      "brave",   "arc",     "safari",
    "opera",  "vivaldi",  "zen",     "librewolf", "floorp", "orion", "thorium", "aside"};
}  // namespace

bool is_browser_app_name(std::string_view app) {
  std::string lower = ascii_lower(app);
  // A word may stand anywhere, so "Google Chrome" matches "chrome"; an empty name matches none.
  for (std::string_view word : kBrowserWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

bool is_browser_activity(const json::Value& event) {
  const json::Value* app = event.find("app");
  // A missing or non-string `app` counts as no browser.
  return app && app->is_string() && is_browser_app_name(app->as_string());
}

}  // namespace orvex::records
