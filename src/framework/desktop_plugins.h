// The framework's own page commands ("plugin:…"): window controls and
// queries, webview zoom, events between windows, native dialogs, the opener,
// process exit and restart, path helpers.
#pragma once

namespace orvex::framework {

class App;

// Registers every command this system can serve; the application's
// allowlist decides which of them pages may call.
void register_desktop_plugins(App& app);

}  // namespace orvex::framework
