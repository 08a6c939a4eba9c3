#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_MONITORS_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_MONITORS_H_

#include <X11/Xlib.h>

#include <string>
#include <vector>

// A monitor's rectangle on the root window, in root pixels, and whether the
// server made it for an output itself (RandR's automatic monitors) rather
// than the user with xrandr --setmonitor.
struct monitor_area {
  int x, y, width, height;
  bool automatic = false;
  // RandR's name for it, Xinerama's screen number, "root" for the whole root.
  std::string name = {};
};

// Same rectangle.
bool operator==(const monitor_area& a, const monitor_area& b);

// The monitors that each get their own fill: areas clipped to the root
// (width x height), without an area equal to an earlier one (a mirror) or
// an automatic one around a user-defined one (Xvfb's whole-screen monitor
// under monitors added with --setmonitor); the whole root when none is
// left. Smaller first, so that where monitors overlap (a mirror of another
// size) the larger one shows its whole crop.
std::vector<monitor_area> distinct_monitors(std::vector<monitor_area> areas,
                                            int width, int height);

// Whether the areas together leave no pixel of target uncovered.
bool areas_cover(const std::vector<monitor_area>& areas,
                 const monitor_area& target);

// The screen's monitors as distinct_monitors gives them: RandR 1.5's active
// monitors, else Xinerama's screens when it is on (Xorg then has no RandR),
// else the root.
std::vector<monitor_area> screen_monitors(Display* display, int screen);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_MONITORS_H_
