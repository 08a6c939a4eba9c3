#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "linux/desktop.h"
#include "linux/support/dbus.h"
#include "linux/support/glib_ptr.h"
#include "linux/support/x11.h"

namespace {

constexpr char xfconf_name[] = "org.xfce.Xfconf";
constexpr char xfconf_path[] = "/org/xfce/Xfconf";
constexpr char xfconf_interface[] = "org.xfce.Xfconf";
constexpr char channel[] = "xfce4-desktop";
constexpr char backdrop[] = "/backdrop";
constexpr char last_image[] = "/last-image";
// What xfconfd answers when nothing is stored under /backdrop yet.
constexpr char property_not_found[] = "org.xfce.Xfconf.Error.PropertyNotFound";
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

// Calls one xfconf method; nullptr with the error kept in error on failure.
variant_ptr call_xfconf(GDBusConnection* bus, const char* method,
                        GVariant* args, const GVariantType* reply_type,
                        error_ptr& error) {
  GError* raw = nullptr;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, xfconf_name, xfconf_path, xfconf_interface, method, args, reply_type,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  error.reset(raw);
  return reply;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The stored .../last-image properties, sorted; empty when there are none
// yet (a profile where xfdesktop has never run).
bool stored_last_images(GDBusConnection* bus, std::vector<std::string>& names,
                        std::string& why) {
  error_ptr error;
  variant_ptr reply = call_xfconf(bus, "GetAllProperties",
                                  g_variant_new("(ss)", channel, backdrop),
                                  G_VARIANT_TYPE("(a{sv})"), error);
  if (!reply) {
    gchar* remote = g_dbus_error_get_remote_error(error.get());
    const bool not_found =
        remote != nullptr && std::string(remote) == property_not_found;
    g_free(remote);
    if (not_found) return true;
    why = remote_reason(error.get());
    return false;
  }
  GVariantIter* properties = nullptr;
  g_variant_get(reply.get(), "(a{sv})", &properties);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(properties, "{&sv}", &name, &value)) {
    if (ends_with(name, last_image)) names.push_back(name);
    g_variant_unref(value);
  }
  g_variant_iter_free(properties);
  std::sort(names.begin(), names.end());
  return true;
}

// _NET_NUMBER_OF_DESKTOPS of the root window, 1 without a window manager.
unsigned long workspace_count(Display* display, Window root) {
  const Atom atom = XInternAtom(display, "_NET_NUMBER_OF_DESKTOPS", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long count = 1;
  if (XGetWindowProperty(display, root, atom, 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && items == 1) {
    count = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return std::clamp(count, 1ul, max_workspaces);
}

// The properties xfdesktop reads on this display: one per connected XRandR
// output that drives a CRTC, per workspace.
bool properties_for_display(std::vector<std::string>& names, std::string& why) {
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
  const unsigned long workspaces = workspace_count(display.get(), root);
  resources_ptr resources(XRRGetScreenResourcesCurrent(display.get(), root));
  std::vector<std::string> outputs;
  for (int i = 0; resources && i < resources->noutput; ++i) {
    output_info_ptr info(XRRGetOutputInfo(display.get(), resources.get(),
                                          resources->outputs[i]));
    if (info && info->connection == RR_Connected && info->crtc != None) {
      outputs.emplace_back(info->name, info->nameLen);
    }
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
  for (const std::string& output : outputs) {
    for (unsigned long n = 0; n < workspaces; ++n) {
      names.push_back(std::string(backdrop) + "/screen0/monitor" + output +
                      "/workspace" + std::to_string(n) + last_image);
    }
  }
  return true;
}

bool set_xfce_wallpaper(const std::string& image_path, std::string& why) {
  if (!g_utf8_validate(image_path.data(), image_path.size(), nullptr)) {
    why = "xfconf stores paths as UTF-8 text and this one is not";
    return false;
  }
  connection_ptr bus = connect_session_bus(why);
  if (!bus) return false;

  std::vector<std::string> names;
  if (!stored_last_images(bus.get(), names, why)) return false;
  if (names.empty() && !properties_for_display(names, why)) return false;

  // Checked before any change, so a lock on one workspace does not leave
  // the others half changed.
  error_ptr error;
  for (const std::string& name : names) {
    variant_ptr locked =
        call_xfconf(bus.get(), "IsPropertyLocked",
                    g_variant_new("(ss)", channel, name.c_str()),
                    G_VARIANT_TYPE("(b)"), error);
    if (!locked) {
      why = remote_reason(error.get());
      return false;
    }
    gboolean is_locked = FALSE;
    g_variant_get(locked.get(), "(b)", &is_locked);
    if (is_locked) {
      why = "the property " + name + " of channel " + channel +
            " is locked by the system administrator";
      return false;
    }
  }
  // xfconfd answers once it holds the value, and creates missing properties.
  for (const std::string& name : names) {
    variant_ptr done =
        call_xfconf(bus.get(), "SetProperty",
                    g_variant_new("(ssv)", channel, name.c_str(),
                                  g_variant_new_string(image_path.c_str())),
                    G_VARIANT_TYPE_UNIT, error);
    if (!done) {
      why = remote_reason(error.get());
      return false;
    }
  }
  return true;
}

}  // namespace

constexpr const char* xfce_names[] = {"XFCE", "xubuntu", nullptr};

const desktop_backend xfce_desktop{
    "XFCE", xfce_names, sets_or_refuses<set_xfce_wallpaper>, nullptr};
