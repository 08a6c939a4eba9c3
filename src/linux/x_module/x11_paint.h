#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_PAINT_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_PAINT_H_

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "linux/x_module/x11_decode.h"
#include "linux/x_module/x11_monitors.h"

// Draws picture into pixmap, which is width x height at the visual's depth:
// each monitor gets its own centre crop scaled to cover it, what lies on no
// monitor is black. Sent a strip of rows at a time; false with why when the
// X image cannot be made.
bool paint_monitors(Display* display, Visual* visual, int depth, Pixmap pixmap,
                    int width, int height,
                    const std::vector<monitor_area>& monitors,
                    const picture_image* picture, std::string& why);

// The same with pictures[i] on monitors[i], each its own centre crop.
bool paint_each_monitor(Display* display, Visual* visual, int depth,
                        Pixmap pixmap, int width, int height,
                        const std::vector<monitor_area>& monitors,
                        const std::vector<const picture_image*>& pictures,
                        std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_PAINT_H_
