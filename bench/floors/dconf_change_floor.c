/* Below GSettings: one dconf Writer Change call over GDBus carrying both
 * background keys, what dconf's own client sends for that change.
 * Usage: dconf_change_floor URI */
#include <gio/gio.h>

/* Keeps its trailing slash because the key names are appended to it directly. */
static const char dir[] = "/org/gnome/desktop/background/";

int main(int argc, char **argv) {
  if (argc != 2) return 64;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (bus == NULL) return 1;
  GVariantBuilder changes;
  g_variant_builder_init(&changes, G_VARIANT_TYPE("a{smv}"));
  const char *keys[] = {"picture-uri", "picture-uri-dark"};
  for (int i = 0; i < 2; ++i) {
    char *path = g_strconcat(dir, keys[i], NULL);
    /* For mv a NULL pointer would mean no value; here the floating string is boxed in a variant
       the builder owns. */
    g_variant_builder_add(&changes, "{smv}", path,
                          g_variant_new_string(argv[1]));
    g_free(path);
  }
  GVariant *changeset = g_variant_ref_sink(g_variant_builder_end(&changes));
  /* Wraps the changeset's serialised bytes as ay without copying them, so the blob takes over the
     changeset's reference and drops it when freed. */
  GVariant *blob = g_variant_new_from_data(
      G_VARIANT_TYPE_BYTESTRING, g_variant_get_data(changeset),
      g_variant_get_size(changeset), TRUE, (GDestroyNotify)g_variant_unref,
      changeset);
  /* The tuple takes the floating blob, making (ay); a reply not of type (s) also yields NULL. */
  GVariant *reply = g_dbus_connection_call_sync(
      bus, "ca.desrt.dconf", "/ca/desrt/dconf/Writer/user",
      "ca.desrt.dconf.Writer", "Change", g_variant_new_tuple(&blob, 1),
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, NULL, NULL);
  if (reply == NULL) return 2;
  g_variant_unref(reply);
  return 0;
}
