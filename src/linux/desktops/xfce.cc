#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "linux/desktop.h"
#include "linux/desktops/x_module.h"
#include "linux/support/dbus.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"

namespace {

constexpr char xfconf_name[] = "org.xfce.Xfconf";
constexpr char xfconf_path[] = "/org/xfce/Xfconf";
constexpr char xfconf_interface[] = "org.xfce.Xfconf";
constexpr char channel[] = "xfce4-desktop";
constexpr char backdrop[] = "/backdrop";
constexpr char last_image[] = "/last-image";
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

// The properties xfdesktop reads on this display: one per connected XRandR
// output that drives a CRTC, per workspace. Asked of X only for a profile
// where xfdesktop has never run, so only then is the X module loaded.
bool properties_for_display(std::vector<std::string>& names, std::string& why) {
  const x_module* x = load_x_module(why);
  std::vector<std::string> outputs;
  unsigned long workspaces = 0;
  if (x == nullptr || !x->xfce_display_outputs(outputs, workspaces, why))
    return false;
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
    "XFCE", xfce_names, sets_or_refuses<set_xfce_wallpaper>, nullptr, true};
