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

static GObject *bind_item(GObject *item, char *folder, gboolean next) {
  g_object_set_data_full(item, folder_key, folder, g_free);
  g_object_set_data(item, next_key, next ? (gpointer)next_key : NULL);
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), NULL);
  return item;
}

GList *folderwall_items(const char *name, char *folder,
                        folderwall_new_item new_item) {
  char *next_name = g_strconcat(name, "Next", NULL);
  GList *items =
      g_list_append(NULL, bind_item(new_item(name, FOLDERWALL_ITEM_LABEL),
                                    g_strdup(folder), FALSE));
  items = g_list_append(
      items,
      bind_item(new_item(next_name, FOLDERWALL_NEXT_ITEM_LABEL), folder, TRUE));
  g_free(next_name);
  return items;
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
