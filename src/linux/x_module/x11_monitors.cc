/*
 * Asks the X server for its monitor rectangles and reduces them to the list that wallpaper is
 * painted on, and tests whether a set of rectangles covers another. screen_monitors gathers raw
 * areas from RandR or Xinerama and hands them to distinct_monitors, which clips, filters and sorts
 * them, so both sources follow the same rules. A query that yields nothing needs no handling of
 * its own, because an empty list becomes the whole root there. The geometry functions make no X
 * calls and keep no state.
 */
#include "linux/x_module/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace {

bool contains(const monitor_area& outer, const monitor_area& inner) {
  // Shared edges count as inside, so a rectangle contains itself.
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

bool has_randr_monitors(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5, so an older version falls through to Xinerama.
  return XRRQueryExtension(display, &event_base, &error_base) &&
         XRRQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}

std::string atom_name(Display* display, Atom atom) {
  // None is not a valid atom, and asking for its name would raise an X error.
  char* text = atom != None ? XGetAtomName(display, atom) : nullptr;
  if (text == nullptr) return "";
  std::string name = text;
  XFree(text);
  return name;
}

}  // namespace

bool operator==(const monitor_area& a, const monitor_area& b) {
  // The name and the automatic flag are left out, so mirrored outputs with different names compare
  // equal.
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Cut along every edge of an area that crosses it, target is a grid of
// cells each of which lies wholly inside an area or outside all of them.
bool areas_cover(const std::vector<monitor_area>& areas,
                 const monitor_area& target) {
  // For a target 100 wide at x 0 and areas spanning 0 to 60 and 50 to 100, xs becomes 0, 50, 60,
  // 100. If the second area began at 70, the cell from 60 to 70 would lie in neither and the
  // answer would be false.
  std::vector<int> xs{target.x, target.x + target.width};
  std::vector<int> ys{target.y, target.y + target.height};
  for (const monitor_area& a : areas) {
    for (const int x : {a.x, a.x + a.width}) {
      if (x > target.x && x < target.x + target.width) xs.push_back(x);
    }
    for (const int y : {a.y, a.y + a.height}) {
      if (y > target.y && y < target.y + target.height) ys.push_back(y);
    }
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      // Areas that share an edge add the same cut twice, which leaves cells without pixels.
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      const monitor_area cell{xs[i], ys[j], xs[i + 1] - xs[i],
                              ys[j + 1] - ys[j]};
      if (std::none_of(areas.begin(), areas.end(), [&](const monitor_area& a) {
            return contains(a, cell);
          })) {
        return false;
      }
    }
  }
  return true;
}

std::vector<monitor_area> distinct_monitors(std::vector<monitor_area> areas,
                                            int width, int height) {
  for (monitor_area& a : areas) {
    // The far edges are taken before x and y move: an area at x -100, 500 wide, ends at 400 and
    // becomes 0, 400 wide. One wholly off the root ends up with a zero side and is dropped below.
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
    // Only earlier entries are searched, so the first of several equal areas stays.
    bool drop =
        a.width == 0 || a.height == 0 ||
        std::find(areas.begin(), areas.begin() + i, a) != areas.begin() + i;
    for (size_t j = 0; j < areas.size() && !drop && a.automatic; ++j) {
      const monitor_area& b = areas[j];
      drop = !b.automatic && b.width > 0 && b.height > 0 && contains(a, b);
    }
    if (!drop) kept.push_back(a);
  }
  if (kept.empty()) kept.push_back({0, 0, width, height, false, "root"});
  // Stable, so monitors of equal size keep the server's order.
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
  if (has_randr_monitors(display)) {
    // True asks for active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
      areas.push_back({monitors[i].x, monitors[i].y, monitors[i].width,
                       monitors[i].height, monitors[i].automatic != False,
                       atom_name(display, monitors[i].name)});
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  } else if (int event_base = 0, error_base = 0;
             XineramaQueryExtension(display, &event_base, &error_base) &&
             XineramaIsActive(display)) {
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    for (int i = 0; screens != nullptr && i < count; ++i) {
      areas.push_back({screens[i].x_org, screens[i].y_org, screens[i].width,
                       screens[i].height, false,
                       std::to_string(screens[i].screen_number)});
    }
    if (screens != nullptr) XFree(screens);
  }
  return distinct_monitors(std::move(areas), DisplayWidth(display, screen),
                           DisplayHeight(display, screen));
}
