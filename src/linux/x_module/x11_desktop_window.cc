#include "linux/x_module/x11_desktop_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "linux/x_module/x11_monitors.h"
#include "linux/support/x11.h"

namespace {

// The windows a desktop window can be: the root's children (a desktop
// window no window manager frames), and the clients an EWMH window manager
// lists (framed ones, a level further down).
std::vector<Window> candidate_windows(Display* display, Window root) {
  std::vector<Window> windows = window_children(display, root);
  for (const unsigned long client : window_property_items(
           display, root, XInternAtom(display, "_NET_CLIENT_LIST", False),
           XA_WINDOW, 1024)) {
    if (std::find(windows.begin(), windows.end(), client) == windows.end())
      windows.push_back(client);
  }
  return windows;
}

// The area a mapped window takes on the root, its border included; false
// for a window that is not viewable.
bool viewable_area(Display* display, Window window, Window root,
                   monitor_area& area) {
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child;
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable ||
      !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
    return false;
  }
  const int border = attributes.border_width;
  area = {x - border, y - border, attributes.width + 2 * border,
          attributes.height + 2 * border};
  return true;
}

// The text of a window's STRING property, "" without one.
std::string text_property(Display* display, Window window, Atom property) {
  XTextProperty text{};
  std::string value;
  if (XGetTextProperty(display, window, &text, property) &&
      text.value != nullptr && text.format == 8) {
    value.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  }
  if (text.value != nullptr) XFree(text.value);
  return value;
}

// The file name of process pid's executable, else its short name; "" when
// it has gone.
std::string process_program(unsigned long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  char target[PATH_MAX];
  const ssize_t length =
      readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, length);
    // A program replaced on disk while it runs.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) ==
            0) {
      path.resize(path.size() - deleted.size());
    }
    return path.substr(path.rfind('/') + 1);
  }
  // Another user's process: its exe cannot be read, its comm can.
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The program behind a desktop window: its process when the window names
// one on this machine, else the name its WM_CLASS gives.
std::string window_program(Display* display, Window window) {
  const std::vector<unsigned long> pid = window_property_items(
      display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
      1024);
  const std::string machine =
      text_property(display, window, XA_WM_CLIENT_MACHINE);
  char host[HOST_NAME_MAX + 1] = "";
  gethostname(host, sizeof host);
  if (pid.size() == 1 && (machine.empty() || machine == host)) {
    const std::string program = process_program(pid[0]);
    if (!program.empty()) return program;
  }
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_name != nullptr) name = hint.res_name;
    if (name.empty() && hint.res_class != nullptr) name = hint.res_class;
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return name;
}

}  // namespace

bool find_desktop_window(Display* display,
                         bool (*known)(const std::string& program),
                         std::string& program) {
  // In one round trip; a server that has never heard of the window type
  // has no window of it.
  char* names[] = {const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE_DESKTOP")};
  Atom atoms[2] = {None, None};
  XInternAtoms(display, names, 2, True, atoms);
  const Atom type = atoms[0];
  const Atom desktop = atoms[1];
  if (type == None || desktop == None) return false;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  bool found = false;
  // The other programs' desktop windows, and the largest one's program.
  std::vector<monitor_area> others;
  long long largest = -1;
  std::string largest_program;
  for (const Window window : candidate_windows(display, root)) {
    const std::vector<unsigned long> types =
        window_property_items(display, window, type, XA_ATOM, 1024);
    if (std::find(types.begin(), types.end(), desktop) == types.end()) continue;
    std::string name = window_program(display, window);
    if (name.empty()) name = "an unnamed program";
    // Mapped or not yet: xfdesktop 4.20 makes its window unmapped and
    // maps it over the whole screen a second or two later.
    if (known(name)) {
      program = name;
      found = true;
      break;
    }
    monitor_area area{};
    if (!viewable_area(display, window, root, area)) continue;
    others.push_back(area);
    if (static_cast<long long>(area.width) * area.height > largest) {
      largest = static_cast<long long>(area.width) * area.height;
      largest_program = name;
    }
  }
  if (!found && !others.empty()) {
    const std::vector<monitor_area> monitors = screen_monitors(display, screen);
    found = std::all_of(
        monitors.begin(), monitors.end(),
        [&](const monitor_area& m) { return areas_cover(others, m); });
    if (found) program = largest_program;
  }
  // Windows that close meanwhile give errors that mean nothing here.
  XSync(display, False);
  forget_x_errors();
  return found;
}
