/*
 * Stands in for the desktop call; a path is logged before the answer is asked, so refusals count.
 */
#include "common/recording.h"
#include "windows/wallpaper_setter.h"

bool set_wallpaper(const native_string& image_path) {
  recorded_paths.push_back(image_path);
  return recorder_accepts(image_path);
}
