/*
 * Turns the main loop by hand on the calling thread, which lets a test wait for WebKit's
 * asynchronous script call as if it were synchronous.
 */
#include "support/main_loop.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>

namespace orvex::test {

// Iterations do not block, so the deadline is checked even when no event arrives. The condition
// runs many times and once more at the end.
bool pump_until(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

std::string run_page_script(WebKitWebView* view, const std::string& body) {
  std::optional<std::string> out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<std::optional<std::string>*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), res, &error);
        if (!v) {
          *out = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
          return;
        }
        // The string is a new allocation and the value a reference of ours, so both are released
        // after the copy.
        gchar* s = jsc_value_to_string(v);
        *out = s;
        g_free(s);
        g_object_unref(v);
      },
      &out);
  pump_until([&] { return out.has_value(); }, 30);
  return out.value_or("timed out");
}

}  // namespace orvex::test
