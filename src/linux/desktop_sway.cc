/*
 * Refuses every picture through why, while sway_cannot_take objects to none and leaves why
 * untouched.
 */
#include "linux/desktop.h"

bool set_sway_wallpaper(const std::string&, std::string& why) {
  why = "not built yet";
  return false;
}

bool sway_cannot_take(const std::string&, std::string&) { return false; }
