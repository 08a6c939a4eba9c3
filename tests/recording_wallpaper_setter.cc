#include "recording_wallpaper_setter.h"

#include "wallpaper_setter.h"

std::vector<native_string> wallpaper_calls;

void set_wallpaper(const native_string& image_path) {
  wallpaper_calls.push_back(image_path);
}
