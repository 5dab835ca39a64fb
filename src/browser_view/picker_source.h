// The page picker: a script the program evaluates in a tab's page to let the
// user point at elements and comment on them, or drag out an area. Results
// leave the page only through the page binding "__orvexBridge".
#pragma once

#include <string>
#include <string_view>

namespace orvex::browser_view {

// Defines window.__orvexPicker = {start, stop, describeContext} once per
// document (it returns at once when the page has it already).
extern const std::string_view PICKER_SOURCE;

// The source, a line break, then the start call for the mode.
std::string picker_start_script(std::string_view mode);

// The source followed by the describeContext() call.
std::string picker_describe_script();

// The stop call (no source: a page without a picker has nothing to stop).
inline constexpr std::string_view kPickerStopScript = "window.__orvexPicker && window.__orvexPicker.stop()";

}  // namespace orvex::browser_view
