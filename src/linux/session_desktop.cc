/*
 * Chooses the desktop's back end from five environment variables, null where unset, then passes it
 * through in_session_module.
 */
#include <stdlib.h>

#include "linux/desktop.h"
#include "linux/session_module/session_module.h"

const desktop_backend* session_desktop() {
  return in_session_module(find_desktop(
      {getenv("XDG_CURRENT_DESKTOP"), getenv("DESKTOP_SESSION"),
       getenv("SWAYSOCK"), getenv("DISPLAY"), getenv("WAYLAND_DISPLAY")}));
}
