/*
 * Keeps one process-wide callback behind a mutex and calls it with a topic and the current time
 * whenever a change is reported.
 */
#include "mobile_tools/mobile_tools_notify.h"

#include <mutex>
#include <utility>

#include "common/clock.h"

namespace orvex::mobile_tools {

namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

ChangeSignalSink& installed_sink() {
  static ChangeSignalSink sink;
  return sink;
}

}  // namespace

ChangeSignalSink set_change_signal_sink(ChangeSignalSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(installed_sink(), std::move(sink));
}

void mobile_tools_notify_changed(std::string_view kind) {
  // The sink is copied under the lock but called after its release, so a sink that installs
  // another one does not deadlock.
  ChangeSignalSink sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = installed_sink();
  }
  if (!sink) return;
  json::Object payload;
  payload.set("at", json::Value::integer(static_cast<std::int64_t>(unix_now_ms())));
  sink(kind == "tasks" ? "tasks.changed" : "notes.changed", json::Value(std::move(payload)));
}

}  // namespace orvex::mobile_tools
