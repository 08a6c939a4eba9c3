#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_

#include <X11/Xlib.h>

#include <string>

// Whether windows of type _NET_WM_WINDOW_TYPE_DESKTOP hide the root (a file
// manager drawing the desktop hides anything painted on it), with the
// program behind one: its process's executable name, or its WM_CLASS where
// the window names no process on this machine. A known program's window
// counts whatever its size, and before it is mapped (folderwall sets its
// wallpaper instead); others' only when mapped and together they cover
// every monitor, and then the largest one's program is named: a small one
// (conky's, a desklet's) lies over a root that still shows.
bool find_desktop_window(Display* display,
                         bool (*known)(const std::string& program),
                         std::string& program);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_
