/* GLib's runtime and config folders for this process's environment, one a
   line: a fresh process, since GLib keeps its first answer. */
#include <glib.h>
#include <stdio.h>

int main(void) {
  printf("%s\n%s\n", g_get_user_runtime_dir(), g_get_user_config_dir());
  return 0;
}
