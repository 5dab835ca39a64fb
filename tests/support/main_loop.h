// Driving the GTK main loop from a test: waiting for a condition while the
// windows, webviews and buses are served, and running a script in a page.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace orvex::test {

// Iterates the main loop until `done` or the time is up; the last `done`.
bool pump_until(const std::function<bool()>& done, int seconds = 10);

// Runs `body` as an async function in the page and answers its result as
// text; "error: …" when it throws, "timed out" without an answer.
std::string run_page_script(WebKitWebView* view, const std::string& body);

}  // namespace orvex::test
