/*
 * Shows GTK dialogs on behalf of the pages and answers when the user has chosen. Each dialog
 * command parses its arguments with read_plugin_args, builds its dialog and moves the Responder
 * into a heap-allocated Call owned by the dialog's "response" connection. The command then returns
 * with the dialog still open, and the handler later answers the page and destroys the dialog,
 * which also frees the Call. Chosen files are noted through note_opened_path or note_save_path
 * before the page learns them. A page's own alert and confirm take a separate route, through a
 * signal handler connected to its webview.
 */
#include "framework/desktop_dialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/bridge_script.h"
#include "framework/desktop_plugins.h"
#include "framework/user_chosen_paths.h"
#include "json/value.h"

namespace orvex::framework {

namespace {

// The ids used here are 1 to 3. GTK's built-in responses, such as the one for closing the dialog,
// are negative, so they never match a button.
struct Button {
  std::string label;  // shown and answered
  int response;       // GTK response id
};

// The buttons of a message dialog as the page names them ("OkCancel",
// {"OkCancelCustom":["Delete","Keep"]}, …), or the single OK button, whose
// label "okButtonLabel" may change.
std::vector<Button> message_buttons(const json::Value& args) {
  // An unknown name, or an object whose labels are not all strings, falls through to the
  // okButtonLabel form and at last to a plain "Ok". The list is therefore never empty, which
  // show_message relies on when it takes the first and last button.
  const json::Value& spec = args["buttons"];
  if (const std::string* s = spec.if_string()) {
    if (*s == "OkCancel") return {{"Ok", 1}, {"Cancel", 2}};
    if (*s == "YesNo") return {{"Yes", 1}, {"No", 2}};
    if (*s == "YesNoCancel") return {{"Yes", 1}, {"No", 2}, {"Cancel", 3}};
  } else if (spec.is_object()) {
    if (const std::string* ok = spec["OkCustom"].if_string()) return {{*ok, 1}};
    const json::Value& two = spec["OkCancelCustom"];
    // {"OkCancelCustom":["Delete","Keep"]} gives Delete the id 1 and Keep the id 2, so closing the
    // dialog answers "Keep".
    if (two[0].is_string() && two[1].is_string()) return {{two[0].as_string(), 1}, {two[1].as_string(), 2}};
    const json::Value& three = spec["YesNoCancelCustom"];
    if (three[0].is_string() && three[1].is_string() && three[2].is_string())
      return {{three[0].as_string(), 1}, {three[1].as_string(), 2}, {three[2].as_string(), 3}};
  }
  // The cancel label counts only beside a non-empty OK label; on its own it leaves the single "Ok"
  // button.
  if (const std::string* ok = args["okButtonLabel"].if_string(); ok && !ok->empty()) {
    if (const std::string* cancel = args["cancelButtonLabel"].if_string(); cancel && !cancel->empty())
      return {{*ok, 1}, {*cancel, 2}};
    return {{*ok, 1}};
  }
  return {{"Ok", 1}};
}

// A missing or unknown kind gives the information icon.
GtkMessageType message_type(const json::Value& kind) {
  if (const std::string* k = kind.if_string()) {
    if (*k == "warning") return GTK_MESSAGE_WARNING;
    if (*k == "error") return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

// Null when the calling window is no longer known; GTK then shows the dialog without a parent.
GtkWindow* parent_of(App& app, const InvokeRequest& req) {
  Window* w = app.window(req.window_label);
  return w ? w->gtk_window() : nullptr;
}

// The chosen path or paths, noted as the user's own choice (features that
// read or write a path the page names accept only such paths).
std::string chosen_paths(GtkFileChooser* chooser, bool multiple, bool save) {
  if (!multiple) {
    // GTK hands over a newly allocated string, or null when there is no local path, which becomes
    // a JSON null.
    gchar* file = gtk_file_chooser_get_filename(chooser);
    std::string out = file ? json_quote(file) : "null";
    if (file && save) note_save_path(file);
    // A chosen folder is returned to the page but not noted, since the note is for files only.
    if (file && !save && !g_file_test(file, G_FILE_TEST_IS_DIR)) note_opened_path(file);
    g_free(file);
    return out;
  }
  // Only the open chooser gets here, as open_chooser never sets multiple for a save. The list and
  // its strings both belong to the caller: each string is freed after its last use in the loop,
  // the nodes afterwards.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  std::string out = "[";
  for (GSList* f = files; f; f = f->next) {
    if (out.size() > 1) out += ",";
    out += json_quote(static_cast<const char*>(f->data));
    if (!g_file_test(static_cast<const char*>(f->data), G_FILE_TEST_IS_DIR)) note_opened_path(static_cast<const char*>(f->data));
    g_free(f->data);
  }
  g_slist_free(files);
  return out + "]";
}

// An existing folder is simply opened. Any other path is preselected when opening; when saving,
// "/tmp/notes.txt" opens "/tmp" and puts "notes.txt" in the name field, because the file need not
// exist yet.
void start_in(GtkFileChooser* chooser, const std::string& path, bool save) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (!save) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
  gtk_file_chooser_set_current_name(chooser, base);
  g_free(dir);
  g_free(base);
}

void add_filters(GtkFileChooser* chooser, const json::Value& filters) {
  const json::Array* list = filters.if_array();
  if (!list) return;
  for (const auto& f : *list) {
    GtkFileFilter* filter = gtk_file_filter_new();
    if (const std::string* name = f["name"].if_string()) gtk_file_filter_set_name(filter, name->c_str());
    if (const json::Array* exts = f["extensions"].if_array())
      for (const auto& ext : *exts)
        if (const std::string* e = ext.if_string()) {
          // Extensions match in any letter case, as file managers do.
          std::string pattern = "*.";
          // "mp4" becomes "*.[mM][pP]4": letters turn into two-case sets, while digits and the
          // bytes of non-ASCII characters are copied as they are.
          for (unsigned char c : *e)
            pattern += g_ascii_isalpha(c) ? std::string{'[', char(g_ascii_tolower(c)), char(g_ascii_toupper(c)), ']'}
                                          : std::string(1, char(c));
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
    // The chooser takes ownership of the filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The open and save choosers answer the chosen path (a list for "multiple"),
// or null when cancelled.
void open_chooser(App& app, const InvokeRequest& req, Responder responder, bool save) {
  Result<json::Value> parsed = read_plugin_args(req);
  if (!parsed) {
    responder.reject(json_quote(parsed.error()));
    return;
  }
  // The page library sends its choices as {"options":{…}}.
  const json::Value& a = (*parsed)["options"].is_object() ? (*parsed)["options"] : *parsed;
  // The reference a points into parsed and is valid only until this function returns, so the
  // response handler gets copies of the flags instead. A save ignores both directory and multiple.
  bool directory = !save && a["directory"].is_bool() && a["directory"].as_bool();
  bool multiple = !save && a["multiple"].is_bool() && a["multiple"].as_bool();
  const std::string* title = a["title"].if_string();
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title ? title->c_str() : (save ? "Save" : "Open"),
                                                  parent_of(app, req), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Limits the choice to local files, because the answer is built from file names and not from
  // URIs.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const std::string* path = a["defaultPath"].if_string(); path && !path->empty()) start_in(chooser, *path, save);
  add_filters(chooser, a["filters"]);

  // Holds what the handler needs after this function has returned. The handlers are lambdas
  // without captures, so that they convert to C callbacks, and their state travels through the
  // data pointer.
  struct Call {
    Responder responder;
    bool multiple;
    bool save;
  };
  g_signal_connect_data(dialog, "response", G_CALLBACK((+[](GtkDialog* d, gint response, gpointer data) {
                          auto* call = static_cast<Call*>(data);
                          // The paths must be read before the dialog is destroyed. Cancel, Escape
                          // and closing the window all arrive as other responses and answer null.
                          call->responder.resolve(response == GTK_RESPONSE_ACCEPT
                                                      ? chosen_paths(GTK_FILE_CHOOSER(d), call->multiple, call->save)
                                                      : "null");
                          // Destroying the dialog drops the connection and with it the Call, so
                          // nothing may use call after this.
                          gtk_widget_destroy(GTK_WIDGET(d));
                        })),
                        new Call{std::move(responder), multiple, save},
                        +[](gpointer data, GClosure*) { delete static_cast<Call*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// The message dialog answers the label of the button pressed; closed
// without a choice, the last button's.
void show_message(App& app, const InvokeRequest& req, Responder responder) {
  Result<json::Value> parsed = read_plugin_args(req);
  if (!parsed) {
    responder.reject(json_quote(parsed.error()));
    return;
  }
  const json::Value& a = *parsed;
  const std::string* message = a["message"].if_string();
  if (!message) {
    responder.reject(json_quote("invalid args `message` for command `message`: missing required key message"));
    return;
  }
  std::vector<Button> buttons = message_buttons(a);
  // The message goes through "%s" so that a percent sign in the page's text, as in "50% done", is
  // shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, req), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             message_type(a["kind"]), GTK_BUTTONS_NONE, "%s", message->c_str());
  const std::string* title = a["title"].if_string();
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title->c_str() : app.config().product_name.c_str());
  for (const auto& b : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label.c_str(), b.response);
  // Enter presses the first button, while closing the dialog counts as the last one.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().response);

  struct Call {
    Responder responder;
    std::vector<Button> buttons;
  };
  g_signal_connect_data(dialog, "response", G_CALLBACK((+[](GtkDialog* d, gint response, gpointer data) {
                          auto* call = static_cast<Call*>(data);
                          // Starts from the last label and replaces it only when an id matches.
                          // With YesNoCancel, closing sends a negative response, matches nothing
                          // and answers "Cancel".
                          std::string answer = call->buttons.back().label;
                          for (const auto& b : call->buttons)
                            if (b.response == response) answer = b.label;
                          call->responder.resolve(json_quote(answer));
                          gtk_widget_destroy(GTK_WIDGET(d));
                        })),
                        new Call{std::move(responder), std::move(buttons)},
                        +[](gpointer data, GClosure*) { delete static_cast<Call*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// Returning FALSE leaves the dialog to WebKit's default handling; TRUE tells it that the dialog is
// dealt with here.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script_dialog, gpointer title) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script_dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // For a view outside any window this returns its topmost ancestor, perhaps the view itself, so
  // it is checked before being cast to a window.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* dialog = gtk_message_dialog_new(
      gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      webkit_script_dialog_get_message(script_dialog));
  gtk_window_set_title(GTK_WINDOW(dialog), static_cast<const std::string*>(title)->c_str());
  if (!confirm) {
    // The alert is handled once shown: the script goes on.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
    return TRUE;
  }
  // The confirm holds its script until the dialog is answered.
  g_signal_connect_data(dialog, "response", G_CALLBACK((+[](GtkDialog* d, gint response, gpointer data) {
                          // The connection holds its own reference to the script dialog, which
                          // keeps it alive after on_script_dialog has returned; the reference is
                          // dropped with the connection.
                          auto* sd = static_cast<WebKitScriptDialog*>(data);
                          // The result must be set before the close, which lets the waiting script
                          // go on with it. No and closing the window both give false.
                          webkit_script_dialog_confirm_set_confirmed(sd, response == GTK_RESPONSE_YES);
                          webkit_script_dialog_close(sd);
                          gtk_widget_destroy(GTK_WIDGET(d));
                        })),
                        webkit_script_dialog_ref(script_dialog),
                        +[](gpointer data, GClosure*) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data)); },
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void register_dialog_plugin(App& app) {
  app.register_plugin_command("plugin:dialog|message", show_message);
  app.register_plugin_command("plugin:dialog|open", [](App& app, InvokeRequest req, Responder responder) {
    open_chooser(app, req, std::move(responder), false);
  });
  app.register_plugin_command("plugin:dialog|save", [](App& app, InvokeRequest req, Responder responder) {
    open_chooser(app, req, std::move(responder), true);
  });
}

void install_script_dialogs(WebKitWebView* view, const std::string& title) {
  // The handler receives the address of title, not a copy, and reads it whenever a dialog opens.
  // The cast only satisfies the C signature; the string is never written.
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), const_cast<std::string*>(&title));
}

}  // namespace orvex::framework
