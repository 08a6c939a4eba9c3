#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linux/desktop.h"
#include "linux/report.h"
#include "linux/session_module/dbus.h"
#include "linux/session_module/names.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"
#include "linux/x_module/x_module.h"

namespace {

constexpr char xfconf_name[] = "org.xfce.Xfconf";
constexpr char xfconf_path[] = "/org/xfce/Xfconf";
constexpr char xfconf_interface[] = "org.xfce.Xfconf";
constexpr char channel[] = "xfce4-desktop";
constexpr char backdrop[] = "/backdrop";
constexpr char last_image[] = "/last-image";
// The start of a monitor's properties: the monitor's name follows it.
constexpr char monitor_prefix[] = "/backdrop/screen0/monitor";
constexpr char workspace_infix[] = "/workspace";
constexpr char single_workspace_mode[] = "/backdrop/single-workspace-mode";
constexpr char single_workspace_number[] = "/backdrop/single-workspace-number";
// The bus name xfdesktop (4.18 and 4.20) owns while it draws the desktop.
constexpr char xfdesktop_name[] = "org.xfce.xfdesktop";
// What xfconfd answers when nothing is stored under /backdrop yet.
constexpr char property_not_found[] = "org.xfce.Xfconf.Error.PropertyNotFound";

// Calls one xfconf method; nullptr with the error kept in error on failure.
variant_ptr call_xfconf(GDBusConnection* bus, const char* method,
                        GVariant* args, const GVariantType* reply_type,
                        error_ptr& error) {
  GError* raw = nullptr;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, xfconf_name, xfconf_path, xfconf_interface, method, args, reply_type,
      G_DBUS_CALL_FLAGS_NONE, desktop_ms_left(), nullptr, &raw));
  error.reset(raw);
  return reply;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the stored /backdrop properties say about the ones to set.
struct stored_backdrop {
  // Every .../last-image there is.
  std::vector<std::string> last_images;
  // With single-workspace-mode on, every workspace shows this one's.
  std::optional<int32_t> single_workspace;
};

// Reads /backdrop: set once read (empty on a profile where nothing is stored
// yet), unreached when xfconfd is not there to ask.
set_result read_backdrop(GDBusConnection* bus, stored_backdrop& stored,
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
    if (not_found) return set_result::set;
    if (is_not_on_bus(error.get())) {
      why = "xfconfd, which keeps XFCE's settings, is not running";
      return set_result::unreached;
    }
    why = remote_reason(error.get());
    return set_result::refused;
  }
  bool single_mode = false;
  int32_t single_number = 0;
  GVariantIter* properties = nullptr;
  g_variant_get(reply.get(), "(a{sv})", &properties);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(properties, "{&sv}", &name, &value)) {
    if (ends_with(name, last_image)) {
      stored.last_images.push_back(name);
    } else if (std::string(name) == single_workspace_mode &&
               g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      single_mode = g_variant_get_boolean(value);
    } else if (std::string(name) == single_workspace_number &&
               g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      single_number = g_variant_get_int32(value);
    }
    g_variant_unref(value);
  }
  g_variant_iter_free(properties);
  if (single_mode && single_number >= 0)
    stored.single_workspace = single_number;
  return set_result::set;
}

// The monitors on this display, by their RandR names, with their places,
// and the workspaces whose properties xfdesktop reads for each of them.
bool probe_display(const stored_backdrop& stored,
                   std::vector<desktop_monitor>& monitors,
                   std::vector<unsigned long>& workspaces, std::string& why) {
  const x_module* x = load_x_module(why);
  unsigned long count = 0;
  if (x == nullptr || !x->xfce_display_outputs(monitors, count, why)) {
    return false;
  }
  for (unsigned long n = 0; n < count; ++n) workspaces.push_back(n);
  if (stored.single_workspace) {
    workspaces.push_back(static_cast<unsigned long>(*stored.single_workspace));
  }
  return true;
}

// A monitor's .../last-image property on each of workspaces.
void add_monitor_properties(const std::string& monitor,
                            const std::vector<unsigned long>& workspaces,
                            std::vector<std::string>& names) {
  for (unsigned long n : workspaces) {
    names.push_back(monitor_prefix + monitor + workspace_infix +
                    std::to_string(n) + last_image);
  }
}

// The properties xfdesktop reads on this display: one per monitor, by its
// RandR name, per workspace, whether they exist yet or not.
bool properties_for_display(const stored_backdrop& stored,
                            std::vector<std::string>& names, std::string& why) {
  std::vector<desktop_monitor> monitors;
  std::vector<unsigned long> workspaces;
  if (!probe_display(stored, monitors, workspaces, why)) return false;
  for (const desktop_monitor& monitor : monitors) {
    add_monitor_properties(monitor.name, workspaces, names);
  }
  return true;
}

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

// XFCE on Wayland with no X display to ask for the monitors: what xfdesktop
// has stored is all there is to go by.
bool monitors_unknowable() {
  return !is_set(getenv("DISPLAY")) && is_set(getenv("WAYLAND_DISPLAY"));
}

// The monitor a .../last-image property of xfdesktop 4.20's shape
// (monitorNAME/workspaceN/last-image) is for, else "".
std::string monitor_of(const std::string& property) {
  const std::string prefix = monitor_prefix;
  if (property.compare(0, prefix.size(), prefix) != 0) return "";
  const size_t end = property.find(workspace_infix, prefix.size());
  if (end == std::string::npos || end == prefix.size()) return "";
  return property.substr(prefix.size(), end - prefix.size());
}

// The monitors the stored .../last-image properties of xfdesktop 4.20's
// shape (monitorNAME/workspaceN) are for. Debian's desktop-base defaults
// (monitor0/last-image, with no workspace) are no monitor's it reads.
std::vector<std::string> stored_monitors(const stored_backdrop& stored) {
  std::vector<std::string> monitors;
  for (const std::string& name : stored.last_images) {
    std::string monitor = monitor_of(name);
    if (!monitor.empty()) monitors.push_back(std::move(monitor));
  }
  std::sort(monitors.begin(), monitors.end());
  monitors.erase(std::unique(monitors.begin(), monitors.end()), monitors.end());
  return monitors;
}

// Without an X display, the stored properties are set, and with
// single-workspace-mode on, that workspace's on each monitor they name; the
// monitors go into known. Unreached when none names a monitor.
bool properties_for_stored_monitors(const stored_backdrop& stored,
                                    std::vector<std::string>& names,
                                    std::string& known, std::string& why) {
  const std::vector<std::string> monitors = stored_monitors(stored);
  if (monitors.empty()) {
    why =
        "without DISPLAY, xfdesktop's monitors are known only by the "
        "pictures XFCE has stored for them, and none is stored yet: set a "
        "wallpaper once in XFCE's desktop settings";
    return false;
  }
  for (const std::string& monitor : monitors) {
    if (stored.single_workspace) {
      names.push_back(monitor_prefix + monitor + workspace_infix +
                      std::to_string(*stored.single_workspace) + last_image);
    }
    known += (known.empty() ? "" : ", ") + monitor;
  }
  return true;
}

// Whether an xfdesktop is on the bus to draw the change now; true when the
// bus cannot tell, so that only a known absence is reported.
bool xfdesktop_runs(GDBusConnection* bus) {
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", xfdesktop_name), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, desktop_ms_left(), nullptr, nullptr));
  gboolean has_owner = TRUE;
  if (reply) g_variant_get(reply.get(), "(b)", &has_owner);
  return has_owner;
}

// One .../last-image property and the path it gets.
struct property_value {
  std::string name;
  std::string path;
};

// Sets each property to its path in one pass, after checking that none is
// locked, so a lock on one workspace does not leave the others half
// changed. xfconfd answers once it holds a value, and creates missing
// properties.
set_result write_properties(GDBusConnection* bus,
                            const std::vector<property_value>& values,
                            std::string& why) {
  error_ptr error;
  for (const property_value& value : values) {
    variant_ptr locked =
        call_xfconf(bus, "IsPropertyLocked",
                    g_variant_new("(ss)", channel, value.name.c_str()),
                    G_VARIANT_TYPE("(b)"), error);
    if (!locked) {
      why = remote_reason(error.get());
      return set_result::refused;
    }
    gboolean is_locked = FALSE;
    g_variant_get(locked.get(), "(b)", &is_locked);
    if (is_locked) {
      why = "the property " + value.name + " of channel " + channel +
            " is locked by the system administrator";
      return set_result::refused;
    }
  }
  for (const property_value& value : values) {
    variant_ptr done =
        call_xfconf(bus, "SetProperty",
                    g_variant_new("(ssv)", channel, value.name.c_str(),
                                  g_variant_new_string(value.path.c_str())),
                    G_VARIANT_TYPE_UNIT, error);
    if (!done) {
      why = remote_reason(error.get());
      return set_result::refused;
    }
  }
  return set_result::set;
}

void report_if_xfdesktop_is_gone(GDBusConnection* bus) {
  if (!xfdesktop_runs(bus)) {
    report(
        "xfdesktop is not running, so nothing draws the desktop now: the "
        "wallpaper is stored and shows once xfdesktop runs");
  }
}

// Whether inner lies wholly inside outer, and is not outer.
bool lies_inside(const desktop_monitor& inner, const desktop_monitor& outer) {
  return (inner.x != outer.x || inner.y != outer.y ||
          inner.width != outer.width || inner.height != outer.height) &&
         outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

// xfdesktop's monitors on the X display; a mirror of
// another size, inside the larger one, is left out and shows its picture.
set_result list_xfce_monitors(std::vector<desktop_monitor>& monitors,
                              std::string& why) {
  if (!is_set(getenv("DISPLAY"))) {
    why = "without DISPLAY, where xfdesktop's monitors lie is unknown";
    return set_result::unreached;
  }
  std::vector<desktop_monitor> found;
  std::vector<unsigned long> workspaces;
  if (!probe_display(stored_backdrop{}, found, workspaces, why)) {
    return set_result::unreached;
  }
  monitors.clear();
  for (const desktop_monitor& m : found) {
    if (std::none_of(found.begin(), found.end(),
                     [&](const desktop_monitor& other) {
                       return lies_inside(m, other);
                     })) {
      monitors.push_back(m);
    }
  }
  return set_result::set;
}

// Each monitor's properties on every workspace, and those already stored
// for it, get its picture in one pass of writes. The display is asked again,
// so that a mirror left out of the list gets the picture of the monitor it
// lies inside.
set_result set_xfce_per_monitor(const std::vector<desktop_monitor>& monitors,
                                const std::vector<std::string>& paths,
                                size_t& failed, std::string& why) {
  failed = paths.size();
  for (const std::string& path : paths) {
    if (!g_utf8_validate(path.data(), path.size(), nullptr)) {
      why = "xfconf stores paths as UTF-8 text and this one is not";
      return set_result::refused;
    }
  }
  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;
  stored_backdrop stored;
  const set_result read = read_backdrop(bus.get(), stored, why);
  if (read != set_result::set) return read;
  std::vector<desktop_monitor> found;
  std::vector<unsigned long> workspaces;
  if (!probe_display(stored, found, workspaces, why)) {
    return set_result::unreached;
  }
  std::vector<property_value> values;
  for (const desktop_monitor& m : found) {
    size_t shown = monitors.size();
    for (size_t i = 0; i < monitors.size() && i < paths.size(); ++i) {
      if (monitors[i].name == m.name) shown = i;
    }
    for (size_t i = 0;
         i < monitors.size() && i < paths.size() && shown == monitors.size();
         ++i) {
      if (lies_inside(m, monitors[i])) shown = i;
    }
    // A monitor that came on since the list keeps what it shows.
    if (shown == monitors.size()) continue;
    std::vector<std::string> names;
    add_monitor_properties(m.name, workspaces, names);
    for (const std::string& name : stored.last_images) {
      if (monitor_of(name) == m.name) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names)
      values.push_back({name, paths[shown]});
  }
  const set_result written = write_properties(bus.get(), values, why);
  if (written != set_result::set) return written;
  report_if_xfdesktop_is_gone(bus.get());
  return set_result::set;
}

set_result set_xfce_wallpaper(const std::string& image_path, std::string& why) {
  if (!g_utf8_validate(image_path.data(), image_path.size(), nullptr)) {
    why = "xfconf stores paths as UTF-8 text and this one is not";
    return set_result::refused;
  }
  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;

  // The stored ones may be another desktop's defaults (Debian's
  // desktop-base has monitor0 and monitor1) or a monitor that is gone, and
  // xfdesktop 4.20 stores none of its own: the display says which it reads.
  stored_backdrop stored;
  const set_result read = read_backdrop(bus.get(), stored, why);
  if (read != set_result::set) return read;
  std::vector<std::string> names = stored.last_images;
  // The display, not XFCE, failed to say: nothing was asked to change.
  std::string known_monitors;
  if (monitors_unknowable()
          ? !properties_for_stored_monitors(stored, names, known_monitors, why)
          : !properties_for_display(stored, names, why)) {
    return set_result::unreached;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<property_value> values;
  for (const std::string& name : names) values.push_back({name, image_path});
  const set_result written = write_properties(bus.get(), values, why);
  if (written != set_result::set) return written;
  if (!known_monitors.empty()) {
    report(
        "without DISPLAY, xfdesktop's monitors are known only by the "
        "pictures XFCE has stored for them (" +
        known_monitors +
        "): a monitor with none stored yet keeps its wallpaper");
  }
  report_if_xfdesktop_is_gone(bus.get());
  return set_result::set;
}

}  // namespace

const desktop_backend xfce_desktop{
    "XFCE", xfce_names,         set_xfce_wallpaper,  nullptr, true, true,
    false,  list_xfce_monitors, set_xfce_per_monitor};
