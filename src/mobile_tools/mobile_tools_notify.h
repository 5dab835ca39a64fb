// Change signals to the paired phones: the note and task stores say here
// that their rows changed, and the phone link passes the topic on to every
// phone watcher.
#pragma once

#include <functional>
#include <string_view>

#include "json/value.h"

namespace orvex::mobile_tools {

// Receives each signal: the topic ("tasks.changed", "notes.changed") and its
// payload. The phone link installs its signal table's entry point here.
using ChangeSignalSink = std::function<void(std::string_view topic, const json::Value& payload)>;

// Installs the sink (an empty one removes it) and gives the one it replaced.
ChangeSignalSink set_change_signal_sink(ChangeSignalSink sink);

// Tells the paired phones that notes or tasks changed: the kind "tasks"
// signals "tasks.changed", any other kind "notes.changed", each with
// {"at": now in milliseconds}. Nothing is kept; without a sink (no phone link
// running) the signal goes nowhere. Never fails.
void mobile_tools_notify_changed(std::string_view kind);

}  // namespace orvex::mobile_tools
