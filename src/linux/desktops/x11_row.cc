#include <string>

#include "linux/desktop.h"
#include "linux/report.h"
#include "linux/support/deadline.h"
#include "linux/x_module/x_module.h"

// Bare X11's row: the root is painted in the X module, unless a desktop
// window hides it: a known program's, whose back end then gets the
// picture, or others' that cover every monitor.

namespace {

// The programs whose desktop windows folderwall can set, by the name of
// their executable.
struct window_program {
  const char* program;
  const desktop_backend* desktop;
};
const window_program known_programs[] = {
    {"pcmanfm", &lxde_desktop},
    {"pcmanfm-qt", &lxqt_desktop},
    {"xfdesktop", &xfce_desktop},
};

// The back end of a program above, else nullptr.
const desktop_backend* known_desktop(const std::string& program) {
  for (const window_program& known : known_programs) {
    if (program == known.program) return known.desktop;
  }
  return nullptr;
}

bool is_known(const std::string& program) {
  return known_desktop(program) != nullptr;
}

// What draws the desktop over the root: found is false for nothing (the
// root is painted); else the program and, when folderwall knows it, its
// back end. Looked up once per run, on the first picture.
struct desktop_drawer {
  bool found = false;
  std::string program;
  const desktop_backend* desktop = nullptr;
};

const desktop_drawer& drawer() {
  static const desktop_drawer found = [] {
    desktop_drawer d;
    std::string ignored;
    const x_module* x = load_x_module(ignored);
    if (x == nullptr || !x->x11_desktop_program(is_known, d.program)) return d;
    d.found = true;
    d.desktop = known_desktop(d.program);
    return d;
  }();
  return found;
}

bool x11_cannot_take(const std::string& image_path, std::string& why) {
  const desktop_drawer& d = drawer();
  return d.desktop != nullptr && d.desktop->cannot_take != nullptr &&
         d.desktop->cannot_take(image_path, why);
}

set_result x11_set(const std::string& image_path, std::string& why) {
  const desktop_drawer& d = drawer();
  if (d.desktop != nullptr) {
    const set_result result = d.desktop->set_wallpaper(image_path, why);
    if (result == set_result::refused) {
      why = d.program + " draws the desktop (" + d.desktop->name + "): " + why;
    }
    return result;
  }
  // Neither is X11's answer: nothing was asked to change.
  if (d.found) {
    why = d.program +
          " draws a desktop window over the root window, and folderwall "
          "cannot set its wallpaper";
    return set_result::unreached;
  }
  const x_module* x = load_x_module(why);
  const own_work_marks own_work{begin_own_work, end_own_work};
  return x != nullptr ? x->set_x11_wallpaper(image_path, own_work, why)
                      : set_result::unreached;
}

// With a desktop window over the root, its program's monitors where its back
// end has them, else the whole screen as one.
set_result x11_list_monitors(std::vector<desktop_monitor>& monitors,
                             std::string& why) {
  const desktop_drawer& d = drawer();
  if (d.desktop != nullptr && d.desktop->list_monitors != nullptr) {
    return d.desktop->list_monitors(monitors, why);
  }
  if (d.found) {
    monitors.assign(1, desktop_monitor{d.program});
    return set_result::set;
  }
  const x_module* x = load_x_module(why);
  if (x == nullptr) return set_result::unreached;
  return x->list_x11_monitors(monitors, why);
}

set_result x11_set_per_monitor(const std::vector<desktop_monitor>& monitors,
                               const std::vector<std::string>& paths,
                               size_t& failed, std::string& why) {
  const desktop_drawer& d = drawer();
  if (d.desktop != nullptr && d.desktop->set_per_monitor != nullptr) {
    const set_result result =
        d.desktop->set_per_monitor(monitors, paths, failed, why);
    if (result == set_result::refused) {
      why = d.program + " draws the desktop (" + d.desktop->name + "): " + why;
    }
    return result;
  }
  // The program's back end shows one picture on every monitor, and says so.
  if (d.found) {
    failed = 0;
    if (paths.empty()) return set_result::unreached;
    const set_result result = x11_set(paths[0], why);
    if (result == set_result::set && d.desktop != nullptr) {
      report(std::string(d.desktop->name) +
             " shows one picture on every monitor: " +
             printable(paths[0].substr(paths[0].rfind('/') + 1)) +
             " is on all of them");
    }
    return result;
  }
  const x_module* x = load_x_module(why);
  const own_work_marks own_work{begin_own_work, end_own_work};
  return x != nullptr
             ? x->set_x11_per_monitor(monitors, paths, own_work, failed, why)
             : set_result::unreached;
}

}  // namespace

// Window managers that draw no background of their own; a bare X session
// with none of these names is found from DISPLAY.
constexpr const char* x11_names[] = {
    "i3",      "openbox", "bspwm",  "awesome", "dwm",  "herbstluftwm",
    "fluxbox", "icewm",   "xmonad", "fvwm",    nullptr};

const desktop_backend x11_desktop{
    "X11", x11_names, x11_set,           x11_cannot_take,    false,
    true,  false,     x11_list_monitors, x11_set_per_monitor};
