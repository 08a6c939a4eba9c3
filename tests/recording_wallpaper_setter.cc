#include "recording_wallpaper_setter.h"

#include "wallpaper_setter.h"

std::vector<native_string> wallpaper_calls;
std::function<bool(const native_string&)> wallpaper_accepts =
    [](const native_string&) { return true; };

bool set_wallpaper(const native_string& image_path) {
  wallpaper_calls.push_back(image_path);
  return wallpaper_accepts(image_path);
}
