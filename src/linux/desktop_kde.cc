/*
 * Refuses every picture: the path is ignored and why receives the reason.
 */
#include "linux/desktop.h"

bool set_kde_wallpaper(const std::string&, std::string& why) {
  why = "not built yet";
  return false;
}
