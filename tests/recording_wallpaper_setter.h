#ifndef FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_
#define FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_

#include <vector>

#include "native_string.h"

// Stands in for the system in tests: every path handed to set_wallpaper, in
// call order.
extern std::vector<native_string> wallpaper_calls;

#endif  // FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_
