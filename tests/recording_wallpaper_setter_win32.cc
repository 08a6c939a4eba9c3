/*
 * Logs each path before asking for the answer, so refused paths are recorded too.
 */
#include "recording_wallpaper_setter.h"
#include "wallpaper_setter.h"

bool set_wallpaper(const native_string& image_path) {
  wallpaper_calls.push_back(image_path);
  return wallpaper_accepts(image_path);
}
