#include "framework/input_method_keys.h"

#include <gtk/gtk.h>

namespace orvex::framework {

namespace {

// Set while a press the page left alone goes on to the webview's own handling.
bool handing_on = false;

struct PendingPress {
  WebKitWebView* view;
  GdkEvent* event;
};

void finish_press(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingPress*>(data);
  bool taken = false;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    taken = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    g_object_unref(value);
  }
  // A page that did not take the key (or could not be asked) leaves it to the input method.
  if (!taken && gtk_widget_get_realized(GTK_WIDGET(pending->view))) {
    handing_on = true;
    gtk_widget_event(GTK_WIDGET(pending->view), pending->event);
    handing_on = false;
  }
  gdk_event_free(pending->event);
  g_object_unref(pending->view);
  delete pending;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if (handing_on || !taken_by_input_method(event->keyval, static_cast<GdkModifierType>(event->state))) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  std::string script = page_keydown_script(event->keyval);
  auto* pending = new PendingPress{WEBKIT_WEB_VIEW(g_object_ref(view)), gdk_event_copy(reinterpret_cast<GdkEvent*>(event))};
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      finish_press, pending);
  return TRUE;
}

}  // namespace

bool taken_by_input_method(guint keyval, GdkModifierType state) {
  const guint mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK);
  return mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && gdk_keyval_to_lower(keyval) == GDK_KEY_u;
}

std::string page_keydown_script(guint keyval) {
  const char letter = static_cast<char>(gdk_keyval_to_upper(keyval));
  const std::string key(1, letter);
  return "(() => { const target = document.activeElement ?? document.body; "
         "const press = new KeyboardEvent('keydown', { key: '" + key + "', code: 'Key" + key + "', keyCode: " +
         std::to_string(static_cast<int>(letter)) +
         ", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true, composed: true }); "
         "return !target.dispatchEvent(press); })()";
}

void route_input_method_keys(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace orvex::framework
