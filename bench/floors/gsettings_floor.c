/* The GNOME floor: the least a program setting both background keys through
 * GSettings does, in one change, synced to dconf.
 * Usage: gsettings_floor URI */
#include <gio/gio.h>

int main(int argc, char **argv) {
  if (argc != 2) return 64;
  GSettings *settings = g_settings_new("org.gnome.desktop.background");
  g_settings_delay(settings);
  g_settings_set_string(settings, "picture-uri", argv[1]);
  g_settings_set_string(settings, "picture-uri-dark", argv[1]);
  g_settings_apply(settings);
  g_settings_sync();
  g_object_unref(settings);
  return 0;
}
