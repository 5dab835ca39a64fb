// The framework's own page commands ("plugin:…"): window controls and
// queries, webview zoom, events between windows, native dialogs, the opener,
// process exit and restart, path helpers.
#pragma once

#include "common/result.h"
#include "framework/invoke.h"
#include "json/value.h"

namespace orvex::framework {

class App;

// The arguments object of a framework command; an empty body is {}.
Result<json::Value> read_plugin_args(const InvokeRequest& request);

// Registers every command this system can serve; the application's
// allowlist decides which of them pages may call.
void register_desktop_plugins(App& app);

}  // namespace orvex::framework
