/*
 * Asks the X server where its monitors are and reduces the answer to a list of usable rectangles.
 * The query takes RandR monitors where the server has version 1.5, else Xinerama screens, else
 * nothing. Either way the raw list goes through one clean-up that clips it to the screen, filters
 * it and sorts it by area. The result is never empty, because the whole screen stands in when no
 * rectangle is left.
 */
#include "linux/desktops/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace {

bool contains(const monitor_area& outer, const monitor_area& inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

bool has_randr_monitors(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XRRGetMonitors is a RandR 1.5 request, so an older server must take the Xinerama path.
  return XRRQueryExtension(display, &event_base, &error_base) &&
         XRRQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

bool operator==(const monitor_area& a, const monitor_area& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::vector<monitor_area> distinct_monitors(std::vector<monitor_area> areas,
                                            int width, int height) {
  // The far edges are worked out before x and y move: x = -100 with width 500 gives right = 400,
  // then x = 0 and width = 400. An area wholly off the screen ends with a width or height of 0.
  for (monitor_area& a : areas) {
    const int right = std::min(a.x + a.width, width);
    const int bottom = std::min(a.y + a.height, height);
    a.x = std::max(a.x, 0);
    a.y = std::max(a.y, 0);
    a.width = std::max(right - a.x, 0);
    a.height = std::max(bottom - a.y, 0);
  }
  std::vector<monitor_area> kept;
  for (size_t i = 0; i < areas.size(); ++i) {
    const monitor_area& a = areas[i];
    bool drop =
        a.width == 0 || a.height == 0 ||
        std::find(areas.begin(), areas.begin() + i, a) != areas.begin() + i;
    // Areas clipped to nothing are passed over as b, since an empty one could still count as
    // contained.
    for (size_t j = 0; j < areas.size() && !drop && a.automatic; ++j) {
      const monitor_area& b = areas[j];
      drop = !b.automatic && b.width > 0 && b.height > 0 && contains(a, b);
    }
    if (!drop) kept.push_back(a);
  }
  if (kept.empty()) kept.push_back({0, 0, width, height});
  // Smallest area first, with ties left in the server's order; the product is taken in long long
  // so that large sides cannot overflow int.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const monitor_area& a, const monitor_area& b) {
                     return static_cast<long long>(a.width) * a.height <
                            static_cast<long long>(b.width) * b.height;
                   });
  return kept;
}

std::vector<monitor_area> screen_monitors(Display* display, int screen) {
  const Window root = RootWindow(display, screen);
  std::vector<monitor_area> areas;
  int count = 0;
  // With RandR 1.5 present Xinerama is not tried, even if the monitor list comes back null or
  // empty.
  if (has_randr_monitors(display)) {
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
      areas.push_back({monitors[i].x, monitors[i].y, monitors[i].width,
                       monitors[i].height, monitors[i].automatic != False});
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  } else if (int event_base = 0, error_base = 0;
             XineramaQueryExtension(display, &event_base, &error_base) &&
             XineramaIsActive(display)) {
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    for (int i = 0; screens != nullptr && i < count; ++i) {
      areas.push_back({screens[i].x_org, screens[i].y_org, screens[i].width,
                       screens[i].height});
    }
    if (screens != nullptr) XFree(screens);
  }
  return distinct_monitors(std::move(areas), DisplayWidth(display, screen),
                           DisplayHeight(display, screen));
}
