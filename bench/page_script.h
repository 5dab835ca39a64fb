// Runs an async function body in a page and waits, running the main loop,
// for its result as text; nullopt (with the reason on standard error) when
// the script fails or the time runs out.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace orvex::bench {

inline std::optional<std::string> run_in_page(WebKitWebView* view, const std::string& body, int timeout_ms = 600000,
                                              const char* world = nullptr) {
  struct Wait {
    bool done = false;
    std::optional<std::string> result;
    std::string error;
  } wait;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          w->result = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          w->error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        }
        w->done = true;
      },
      &wait);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!wait.done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  if (!wait.error.empty()) std::fprintf(stderr, "page script failed: %s\n", wait.error.c_str());
  return wait.result;
}

}  // namespace orvex::bench
