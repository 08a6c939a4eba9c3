#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_

#include <X11/Xlib.h>

#include <string>

// Whether a mapped window of type _NET_WM_WINDOW_TYPE_DESKTOP covers the
// root (a file manager drawing the desktop, which hides anything painted on
// the root), with the program behind it: its process's executable name, or
// its WM_CLASS where the window names no process on this machine.
bool find_desktop_window(Display* display, std::string& program);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_DESKTOP_WINDOW_H_
