/*
 * Defines the global call log and the replaceable answer; both keep their contents until something
 * resets them.
 */
#include "recording_wallpaper_setter.h"

std::vector<native_string> wallpaper_calls;
std::function<bool(const native_string&)> wallpaper_accepts =
    [](const native_string&) { return true; };
