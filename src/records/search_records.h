// The project search's options (the `options` argument of search_project).
#pragma once

#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

// `include` and `exclude` are comma-separated path patterns, none when the
// user typed nothing; having no default, they make an array form of fewer
// than seven elements too short.
struct SearchOptions {
  std::string cwd;
  std::string query;
  bool case_sensitive = false;
  bool whole_word = false;
  bool regex = false;
  std::optional<std::string> include;
  std::optional<std::string> exclude;
  std::string search_id;  // cancel_project_search names the search by it
};
ORVEX_JSON_RECORD(SearchOptions,
    json::field("cwd", &SearchOptions::cwd),
    json::field("query", &SearchOptions::query),
    json::field("caseSensitive", &SearchOptions::case_sensitive, json::defaulted),
    json::field("wholeWord", &SearchOptions::whole_word, json::defaulted),
    json::field("regex", &SearchOptions::regex, json::defaulted),
    json::field("include", &SearchOptions::include),
    json::field("exclude", &SearchOptions::exclude),
    json::field("searchId", &SearchOptions::search_id, json::defaulted));

}  // namespace orvex::records
