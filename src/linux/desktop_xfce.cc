/*
 * Returns false for any path, overwriting why with the reason.
 */
#include "linux/desktop.h"

bool set_xfce_wallpaper(const std::string&, std::string& why) {
  why = "not built yet";
  return false;
}
