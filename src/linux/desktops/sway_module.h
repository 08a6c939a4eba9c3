#ifndef FOLDERWALL_LINUX_DESKTOPS_SWAY_MODULE_H_
#define FOLDERWALL_LINUX_DESKTOPS_SWAY_MODULE_H_

#include <string>

// sway's back end (its socket and json-glib for the reply) lives in a module
// of its own, loaded only for a sway session: a sway run loads no X library,
// and no other run loads json-glib.

// The one symbol the module exports: the back end's set.
constexpr char sway_module_symbol[] = "folderwall_set_sway_wallpaper";
using sway_setter = bool (*)(const std::string& image_path, std::string& why);

// In the module, exported under sway_module_symbol.
extern "C" bool folderwall_set_sway_wallpaper(const std::string& image_path,
                                              std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_SWAY_MODULE_H_
