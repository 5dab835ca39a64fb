// Native GTK dialogs: the commands "plugin:dialog|message", "|open" and
// "|save", and the pages' window.alert / window.confirm shown as the
// system's message dialog.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace orvex::framework {

class App;

void register_dialog_plugin(App& app);

// Shows the page's alert and confirm calls of this webview as native
// message dialogs titled `title` (which must outlive the webview). An alert
// does not hold the script; a confirm waits for the answer and is true only
// for "Yes". Prompts and leave-page questions keep the webview's own dialog.
void install_script_dialogs(WebKitWebView* view, const std::string& title);

}  // namespace orvex::framework
