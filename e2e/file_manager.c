/* A stand-in file manager on the session bus: owns the name
   org.freedesktop.FileManager1, answers ShowItems and prints each call's
   URIs on one line. Prints "owned" once it holds the name; runs until its
   standard input closes. */
#include <gio/gio.h>
#include <stdio.h>
#include <unistd.h>

/* GDBus checks incoming calls against this description before it runs on_call. Both methods take a
   string array and a string, so one handler can unpack either. */
static const char* XML =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

static void on_call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface, const gchar* method,
                    GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  (void)c; (void)sender; (void)path; (void)iface; (void)data;
  GVariantIter* uris = NULL;
  const gchar* startup = NULL;
  /* "as" allocates an iterator that must be freed below; "&s" borrows the string from `params`, so
     it must not be freed. */
  g_variant_get(params, "(as&s)", &uris, &startup);
  printf("%s", method);
  const gchar* uri;
  while (g_variant_iter_next(uris, "&s", &uri)) printf(" %s", uri);
  printf("\n");
  /* A piped stdout is block-buffered; flushing before the reply means the line is out by the time
     the caller has its answer. */
  fflush(stdout);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static void on_acquired(GDBusConnection* c, const gchar* name, gpointer data) {
  (void)c; (void)name; (void)data;
  printf("owned\n");
  fflush(stdout);
}

/* Any watched event ends the loop, arriving data as well as a hangup. */
static gboolean on_stdin(GIOChannel* ch, GIOCondition cond, gpointer loop) {
  (void)ch; (void)cond;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

int main(void) {
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, NULL);
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  /* Registered before the name is requested, so whoever sees the name owned also finds the object. */
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, NULL, NULL, NULL);
  /* Without a do-not-queue flag, a name held by another owner leaves this request waiting, and
     "owned" is printed only once it is granted. */
  g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_REPLACE, on_acquired, NULL, NULL, NULL);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, loop);
  g_main_loop_run(loop);
  return 0;
}
