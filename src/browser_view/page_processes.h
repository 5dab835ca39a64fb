// Which web processes show the Browser pages. Each page reports its own
// process through the web-process extension (page_process_extension.cpp);
// a report is kept only for a process the program itself started, and a
// process is counted only while it is still the one that reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "browser_view/browser_tabs.h"

namespace orvex::browser_view {

// The folder holding the extension beside the running program, or empty
// when the extension is not there (the pages are then not told apart).
std::filesystem::path web_extension_folder();

// Records `pid` as the process of `tab` when it is a live direct child of
// the program; false (and nothing kept) otherwise.
bool accept_page_process(BrowserTabs& tabs, std::uint32_t tab, std::uint32_t pid);

// Drops what `tab` reported (its page closed or its process ended).
void forget_page_process(BrowserTabs& tabs, std::uint32_t tab);

// The distinct reported processes that are still the ones that reported,
// in tab order.
std::vector<std::uint32_t> live_page_processes(BrowserTabs& tabs);

}  // namespace orvex::browser_view
