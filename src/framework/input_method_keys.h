#pragma once

// Key combinations the window's input method would take for itself reach the
// page first. GTK's input methods start typing a Unicode character on
// Ctrl+Shift+U, so the page never saw that key (only an "Unidentified" key
// 229). The webview's own key handling, input method included, runs after
// this: such a press is raised in the page as its keydown first, and only
// when the page leaves it alone is the press handed on to the webview, so the
// input method still has it where Orvex has no use for it.

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace orvex::framework {

/** Whether the press is one the input method takes for itself (Ctrl+Shift+U, no other modifier). */
bool taken_by_input_method(guint keyval, GdkModifierType state);

/** The script that raises the press as a keydown at the page's focused element; it answers whether the page took it. */
std::string page_keydown_script(guint keyval);

/** Routes those presses in `view` to the page before the input method. */
void route_input_method_keys(WebKitWebView* view);

}  // namespace orvex::framework
