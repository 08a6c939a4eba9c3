/*
 * Hands find_desktop five environment values; getenv gives NULL for each unset one.
 */
#include <stdlib.h>

#include "linux/desktop.h"

const desktop_backend* session_desktop() {
  return find_desktop({getenv("XDG_CURRENT_DESKTOP"), getenv("DESKTOP_SESSION"),
                       getenv("SWAYSOCK"), getenv("DISPLAY"),
                       getenv("WAYLAND_DISPLAY")});
}
