#ifndef FOLDERWALL_WINDOWS_WALLPAPER_SETTER_H_
#define FOLDERWALL_WINDOWS_WALLPAPER_SETTER_H_

#include "common/native_string.h"

// Asks the system to make the picture at image_path the signed-in user's
// wallpaper, stored in the profile and announced to running programs.
// Returns whether the system accepted it.
bool set_wallpaper(const native_string& image_path);

#endif  // FOLDERWALL_WINDOWS_WALLPAPER_SETTER_H_
