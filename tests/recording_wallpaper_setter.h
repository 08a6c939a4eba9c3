#ifndef FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_
#define FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_

#include <functional>
#include <vector>

#include "native_string.h"

// Stands in for the desktop in tests: every path handed over, in call order.
extern std::vector<native_string> wallpaper_calls;

// What the stand-in answers for a path; accepts everything unless replaced.
extern std::function<bool(const native_string&)> wallpaper_accepts;

#endif  // FOLDERWALL_RECORDING_WALLPAPER_SETTER_H_
