#ifndef FOLDERWALL_LINUX_SESSION_MODULE_NAMES_H_
#define FOLDERWALL_LINUX_SESSION_MODULE_NAMES_H_

// The session names of the module's desktops, for their rows in the module
// and for the program's rows that stand for them until it is loaded (which
// find the module's row by the first name).

inline constexpr const char* gnome_names[] = {
    "GNOME",  "ubuntu",         "Unity", "Pantheon",
    "Budgie", "budgie-desktop", nullptr};
inline constexpr const char* cinnamon_names[] = {"X-Cinnamon", "Cinnamon",
                                                 nullptr};
inline constexpr const char* mate_names[] = {"MATE", nullptr};
inline constexpr const char* xfce_names[] = {"XFCE", "xubuntu", nullptr};
inline constexpr const char* kde_names[] = {"KDE", "plasma", "plasmawayland",
                                            nullptr};
inline constexpr const char* lxqt_names[] = {"LXQt", "lxqt-wayland", nullptr};
inline constexpr const char* lubuntu_names[] = {"Lubuntu", nullptr};

#endif  // FOLDERWALL_LINUX_SESSION_MODULE_NAMES_H_
