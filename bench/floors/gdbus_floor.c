/* The floor of the D-Bus desktops (XFCE, LXQt, KDE): one method call per
 * ARGS, each waited for, on the session bus; ARGS in GVariant text, with
 * %s replaced by PATH (the picture, or its file:// URI as given).
 * Usage: gdbus_floor DEST OBJECT INTERFACE METHOD PATH ARGS... */
#include <gio/gio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc < 7) return 64;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (bus == NULL) return 1;
  for (int i = 6; i < argc; ++i) {
    GString *text = g_string_new(NULL);
    for (const char *c = argv[i]; *c; ++c) {
      if (c[0] == '%' && c[1] == 's') {
        g_string_append(text, argv[5]);
        ++c;
      } else {
        g_string_append_c(text, *c);
      }
    }
    GError *error = NULL;
    GVariant *args = g_variant_parse(NULL, text->str, NULL, NULL, &error);
    if (args == NULL) {
      g_printerr("gdbus_floor: %s\n", error->message);
      return 64;
    }
    GVariant *reply = g_dbus_connection_call_sync(
        bus, argv[1], argv[2], argv[3], argv[4], args, NULL,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, NULL, &error);
    if (reply == NULL) {
      g_printerr("gdbus_floor: %s\n", error->message);
      return 2;
    }
    g_variant_unref(reply);
    g_string_free(text, TRUE);
  }
  return 0;
}
