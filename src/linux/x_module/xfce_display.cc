#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "linux/x_module/x_module.h"
#include "linux/support/x11.h"

namespace {

// More workspaces than xfwm4 allows: a bogus count, not a reason to create
// thousands of properties.
constexpr unsigned long max_workspaces = 64;

struct resources_deleter {
  void operator()(XRRScreenResources* p) const { XRRFreeScreenResources(p); }
};
using resources_ptr = std::unique_ptr<XRRScreenResources, resources_deleter>;

struct output_info_deleter {
  void operator()(XRROutputInfo* p) const { XRRFreeOutputInfo(p); }
};
using output_info_ptr = std::unique_ptr<XRROutputInfo, output_info_deleter>;

struct monitors_deleter {
  void operator()(XRRMonitorInfo* p) const { XRRFreeMonitors(p); }
};
using monitors_ptr = std::unique_ptr<XRRMonitorInfo, monitors_deleter>;

// _NET_NUMBER_OF_DESKTOPS of the root window, 1 without a window manager.
unsigned long workspace_count(Display* display) {
  unsigned long count = 1;
  root_property_value(display, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, count);
  return std::clamp(count, 1ul, max_workspaces);
}

// Output's monitor when it is connected and drives a CRTC, else one with
// no name. Its place is its CRTC's, where RandR 1.5 gives none.
desktop_monitor lit_output(Display* display, XRRScreenResources* resources,
                           RROutput output) {
  output_info_ptr info(XRRGetOutputInfo(display, resources, output));
  if (!info || info->connection != RR_Connected || info->crtc == None) {
    return {};
  }
  desktop_monitor monitor{
      std::string(info->name, static_cast<size_t>(info->nameLen))};
  if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
    monitor.x = crtc->x;
    monitor.y = crtc->y;
    monitor.width = static_cast<int>(crtc->width);
    monitor.height = static_cast<int>(crtc->height);
    XRRFreeCrtcInfo(crtc);
  }
  return monitor;
}

// What xfdesktop calls the monitors, as GTK 3 (xfdesktop 4.18) and
// libxfce4windowing (4.20) both derive it: each active RandR 1.5 monitor by
// the name of its first output, when that output is lit. A mirrored pair on
// one CRTC is one monitor. Before RandR 1.5, every lit output.
void display_monitors(Display* display, Window root,
                      XRRScreenResources* resources,
                      std::vector<desktop_monitor>& found) {
  int major = 0;
  int minor = 0;
  XRRQueryVersion(display, &major, &minor);
  if (major > 1 || (major == 1 && minor >= 5)) {
    int count = 0;
    monitors_ptr monitors(XRRGetMonitors(display, root, True, &count));
    for (int i = 0; monitors && i < count; ++i) {
      const XRRMonitorInfo& m = monitors.get()[i];
      if (m.noutput < 1) continue;
      desktop_monitor monitor = lit_output(display, resources, m.outputs[0]);
      if (monitor.name.empty()) continue;
      monitor.x = m.x;
      monitor.y = m.y;
      monitor.width = m.width;
      monitor.height = m.height;
      found.push_back(std::move(monitor));
    }
    return;
  }
  for (int i = 0; i < resources->noutput; ++i) {
    desktop_monitor monitor =
        lit_output(display, resources, resources->outputs[i]);
    if (!monitor.name.empty()) found.push_back(std::move(monitor));
  }
}

}  // namespace

// XFCE's back end asks this on every run: existing properties need not be
// the ones xfdesktop reads.
bool xfce_display_outputs(std::vector<desktop_monitor>& outputs,
                          unsigned long& workspaces, std::string& why) {
  const char* name = getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = "without DISPLAY, the monitors xfdesktop draws on are unknown";
    return false;
  }
  const x_error_scope errors("XFCE");
  std::string not_opened;
  display_ptr display = open_display(not_opened);
  if (!display) {
    why = not_opened + " to find the monitors";
    return false;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(display.get(), &event_base, &error_base)) {
    why = std::string("the X display ") + name +
          " has no RandR, so its monitors are unknown";
    return false;
  }
  const Window root = DefaultRootWindow(display.get());
  workspaces = workspace_count(display.get());
  resources_ptr resources(XRRGetScreenResourcesCurrent(display.get(), root));
  if (resources) {
    display_monitors(display.get(), root, resources.get(), outputs);
  }
  std::string x_error;
  if (!x_sync_ok(display.get(), "listing the monitors", x_error) ||
      !resources) {
    why = std::string("the X display ") + name + " did not list its monitors";
    return false;
  }
  if (outputs.empty()) {
    why = std::string("the X display ") + name + " has no monitor connected";
    return false;
  }
  return true;
}
