#include "linux/filemanager/launch.h"

// The folder's path travels on the item, owned by it, and whether it is
// the --next item.
static const char folder_key[] = "folderwall-folder";
static const char next_key[] = "folderwall-next";

char *folderwall_take_path(GFile *location) {
  if (!location) return NULL;
  char *path = g_file_get_path(location);
  g_object_unref(location);
  return path;
}

static void on_activate(GObject *item, gpointer unused) {
  (void)unused;
  folderwall_launch(g_object_get_data(item, folder_key),
                    g_object_get_data(item, next_key) != NULL);
}

void folderwall_bind_item(GObject *item, char *folder, gboolean next) {
  g_object_set_data_full(item, folder_key, folder, g_free);
  g_object_set_data(item, next_key, next ? (gpointer)next_key : NULL);
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), NULL);
}

void folderwall_launch(const char *folder, gboolean next) {
  // Each argument reaches the program as it is: quotes, $ and ; in a
  // folder's name are never read by anything.
  char *set_argv[] = {"folderwall", "--notify", "-C", (char *)folder, NULL};
  char *next_argv[] = {"folderwall", "--notify",     "--next",
                       "-C",         (char *)folder, NULL};
  char **argv = next ? next_argv : set_argv;
  GError *error = NULL;
  // Without DO_NOT_REAP_CHILD, GLib reaps the child itself: no zombie in
  // the file manager.
  if (!g_spawn_async(NULL, argv, NULL,
                     G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL, NULL,
                     NULL, NULL, &error)) {
    g_warning("folderwall: cannot start folderwall: %s", error->message);
    g_error_free(error);
  }
}
