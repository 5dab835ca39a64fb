// Loaded by WebKit into every web process of the browser panes' context
// (never into the program itself): each page this process comes to show
// tells its web view which process it is, so the process monitor can
// measure the Browser pages apart from the program's own web view.
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "browser_view/page_process_message.h"

namespace {

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  GVariant* pid = g_variant_new_uint32(static_cast<guint32>(::getpid()));
  WebKitUserMessage* message = webkit_user_message_new(orvex::browser_view::kPageProcessMessage, pid);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
