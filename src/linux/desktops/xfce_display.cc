/*
 * Asks the X server for monitor names and a workspace count, from which the caller builds one
 * property name per pair. One display connection serves the whole run: RandR is checked first,
 * then the count is read from the root window, the output names are collected, and a sync decides
 * whether the list can be used. Failures return false with a reason in why, and outputs may then
 * be partly filled.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "linux/desktops/x_module.h"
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

// _NET_NUMBER_OF_DESKTOPS of the root window, 1 without a window manager.
unsigned long workspace_count(Display* display) {
  unsigned long count = 1;
  root_property_value(display, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, count);
  // A count of 0 becomes 1 and 1000 becomes 64; with 0 the caller's loop would build no names and
  // report success with nothing set.
  return std::clamp(count, 1ul, max_workspaces);
}

}  // namespace

// XFCE's back end asks this for a profile where xfdesktop has never run.
bool xfce_display_outputs(std::vector<std::string>& outputs,
                          unsigned long& workspaces, std::string& why) {
  const char* name = getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    why =
        "xfdesktop has stored no backdrop yet, and without DISPLAY the "
        "monitors to create one for are unknown";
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
  for (int i = 0; resources && i < resources->noutput; ++i) {
    output_info_ptr info(XRRGetOutputInfo(display.get(), resources.get(),
                                          resources->outputs[i]));
    // A connected output that is switched off has no CRTC and is left out; a null info skips only
    // that output.
    if (info && info->connection == RR_Connected && info->crtc != None) {
      outputs.emplace_back(info->name, info->nameLen);
    }
  }
  std::string x_error;
  // Xlib delivers request errors asynchronously, so the sync runs before the list is judged, even
  // when resources is null.
  if (!x_sync_ok(display.get(), "listing the monitors", x_error) ||
      !resources) {
    why = std::string("the X display ") + name + " did not list its monitors";
    return false;
  }
  // Returning true with no outputs would leave the caller nothing to write, yet it would succeed.
  if (outputs.empty()) {
    why = std::string("the X display ") + name + " has no monitor connected";
    return false;
  }
  return true;
}
