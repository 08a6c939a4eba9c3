#include "linux/filemanager/launch.h"

void folderwall_launch(const char *folder) {
  // Each argument reaches the program as it is: quotes, $ and ; in a
  // folder's name are never read by anything.
  char *argv[] = {"folderwall", "--notify", "-C", (char *)folder, NULL};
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
