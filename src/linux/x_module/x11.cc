#include "linux/support/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "linux/desktop.h"
#include "linux/x_module/x11_decode.h"
#include "linux/x_module/x11_desktop_window.h"
#include "linux/x_module/x11_monitors.h"
#include "linux/x_module/x11_paint.h"
#include "linux/x_module/x_module.h"

namespace {

// The pixmap both root properties name, or None when they name none or
// different ones (then it is not ours to free).
Pixmap shared_root_pixmap(Display* display) {
  unsigned long named[2] = {None, None};
  root_property_value(display, "_XROOTPMAP_ID", XA_PIXMAP, named[0]);
  root_property_value(display, "ESETROOT_PMAP_ID", XA_PIXMAP, named[1]);
  return named[0] == named[1] ? named[0] : None;
}

// True when id is a live pixmap. Asked before this connection makes any
// drawable, so a live one belongs to another client: a stale id can fall
// in this connection's own range, and killing that would end this process.
bool is_live_pixmap(Display* display, Drawable id) {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  XWindowAttributes attributes;
  const bool drawable = XGetGeometry(display, id, &root, &x, &y, &width,
                                     &height, &border, &depth) != 0;
  // A window with that id is some program's, not a setter's pixmap.
  const bool window =
      drawable && XGetWindowAttributes(display, id, &attributes) != 0;
  XSync(display, False);
  forget_x_errors();
  return drawable && !window;
}

// Why the screen's visual cannot be painted (unreached), or "" when it can.
std::string unpaintable_visual(Display* display, int screen) {
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, screen));
  int found = 0;
  XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
  const int visual_class = info != nullptr ? info->c_class : -1;
  if (info != nullptr) XFree(info);
  if (visual_class == TrueColor || visual_class == DirectColor) return "";
  return "the screen's visual has no fixed colours (depth " +
         std::to_string(DefaultDepth(display, screen)) +
         "), which folderwall cannot paint";
}

// Paints the root window of display's default screen with pictures[i] on
// monitors[i], and leaves the pixmap behind for the session. The server
// stays grabbed from reading the previous pixmap until this connection
// closes, so that runs at once never both keep theirs.
set_result paint_root(Display* display,
                      const std::vector<monitor_area>& monitors,
                      const std::vector<const picture_image*>& pictures,
                      std::string& why) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  XGrabServer(display);
  const Pixmap previous = shared_root_pixmap(display);
  if (previous != None && is_live_pixmap(display, previous)) {
    // Ends the retained client an earlier run left, and its pixmap.
    XKillClient(display, previous);
    if (!x_sync_ok(display, "freeing the previous wallpaper", why))
      return set_result::refused;
  }
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, depth);
  if (!paint_each_monitor(display, visual, depth, pixmap, width, height,
                          monitors, pictures, why)) {
    return set_result::refused;
  }
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP,
                    32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
  }
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  if (!x_sync_ok(display, "painting the root window", why))
    return set_result::refused;
  // The pixmap must outlive this connection; the next run frees it.
  XSetCloseDownMode(display, RetainPermanent);
  return x_sync_ok(display, "keeping the pixmap", why) ? set_result::set
                                                       : set_result::refused;
}

// The root painted with one picture, a centre crop on each monitor. A
// picture that cannot be decoded is skipped; anything else X11 refuses.
// The decode is marked as the run's own work, which the deadline leaves out.
set_result paint_one_picture(Display* display, const std::string& image_path,
                             const own_work_marks& own_work, std::string& why) {
  const int screen = DefaultScreen(display);
  why = unpaintable_visual(display, screen);
  if (!why.empty()) return set_result::unreached;
  const std::vector<monitor_area> monitors = screen_monitors(display, screen);
  own_work.begin();
  const picture_ptr picture = decode_covering(image_path, monitors, why);
  own_work.end();
  if (!picture) return set_result::skipped;
  return paint_root(
      display, monitors,
      std::vector<const picture_image*>(monitors.size(), picture.get()), why);
}

// The run's connection, opened by the look for a desktop window and kept
// for the paint after it, which closes it.
display_ptr run_display;

}  // namespace

bool x11_desktop_program(bool (*known)(const std::string& program),
                         std::string& program) {
  const x_error_scope errors("X11");
  std::string why;
  if (!run_display) run_display = open_display(why);
  // Without a connection the paint says why.
  if (!run_display) return false;
  if (!find_desktop_window(run_display.get(), known, program)) return false;
  run_display.reset();
  return true;
}

set_result set_x11_wallpaper(const std::string& image_path,
                             const own_work_marks& own_work, std::string& why) {
  const x_error_scope errors("X11");
  // A fresh connection each run: killing the previous run's client from
  // the connection that made it would end this process. Closed at the end,
  // which also ends the server grab.
  display_ptr display = std::move(run_display);
  if (!display) display = open_display(why);
  if (!display) return set_result::unreached;
  return paint_one_picture(display.get(), image_path, own_work, why);
}

set_result list_x11_monitors(std::vector<desktop_monitor>& monitors,
                             std::string& why) {
  const x_error_scope errors("X11");
  if (!run_display) run_display = open_display(why);
  if (!run_display) return set_result::unreached;
  Display* display = run_display.get();
  const std::vector<monitor_area> areas =
      screen_monitors(display, DefaultScreen(display));
  monitors.clear();
  for (const monitor_area& a : areas) {
    // A mirror of another size lies inside the larger one, which covers it
    // with its own crop: one picture for both.
    const bool inside_another =
        std::any_of(areas.begin(), areas.end(), [&](const monitor_area& b) {
          return !(a == b) && b.x <= a.x && b.y <= a.y &&
                 b.x + b.width >= a.x + a.width &&
                 b.y + b.height >= a.y + a.height;
        });
    if (!inside_another) {
      monitors.push_back({a.name, a.x, a.y, a.width, a.height});
    }
  }
  return set_result::set;
}

set_result set_x11_per_monitor(const std::vector<desktop_monitor>& monitors,
                               const std::vector<std::string>& paths,
                               const own_work_marks& own_work, size_t& failed,
                               std::string& why) {
  const x_error_scope errors("X11");
  display_ptr display = std::move(run_display);
  if (!display) display = open_display(why);
  if (!display) return set_result::unreached;
  why = unpaintable_visual(display.get(), DefaultScreen(display.get()));
  if (!why.empty()) return set_result::unreached;
  std::vector<monitor_area> areas;
  std::vector<picture_ptr> decoded;
  std::vector<const picture_image*> pictures;
  for (size_t i = 0; i < monitors.size() && i < paths.size(); ++i) {
    const desktop_monitor& m = monitors[i];
    areas.push_back({m.x, m.y, m.width, m.height, false, m.name});
    // A picture on more than one monitor is decoded once, to cover them all.
    size_t first = 0;
    while (paths[first] != paths[i]) ++first;
    if (first < i) {
      pictures.push_back(pictures[first]);
      continue;
    }
    std::vector<monitor_area> showing;
    for (size_t j = i; j < monitors.size() && j < paths.size(); ++j) {
      if (paths[j] == paths[i]) {
        showing.push_back({monitors[j].x, monitors[j].y, monitors[j].width,
                           monitors[j].height});
      }
    }
    own_work.begin();
    decoded.push_back(decode_covering(paths[i], showing, why));
    own_work.end();
    if (!decoded.back()) {
      failed = i;
      return set_result::skipped;
    }
    pictures.push_back(decoded.back().get());
  }
  return paint_root(display.get(), areas, pictures, why);
}
