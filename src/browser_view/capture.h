// Console and network capture: one protocol-shaped page event turned into
// one small, bounded entry for the browser panes' console and network lists.
// Pure: reads only its inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace orvex::browser_view {

// The entry of a "Log.entryAdded", "Runtime.consoleAPICalled",
// "Runtime.exceptionThrown" or "Network.*" event (kinds "console",
// "request", "response", "finished", "failed"); nothing for other methods.
std::optional<json::Value> capture_entry(std::string_view method, const json::Value& params);

// The text of one console argument (a protocol remote object).
std::string remote_object_text(const json::Value& object);

// "{url cut to 300}:{line + 1}", the url alone when the line is no JSON
// integer, null when the url is no non-empty string.
json::Value console_source(const json::Value& url, const json::Value& line_number);

// "name: value" per property of an object preview ("?" for what is missing;
// the property's type stands in for a missing value).
std::vector<std::string> collect_name_value_entries(const json::Value& properties);

}  // namespace orvex::browser_view
