#include <gio/gio.h>

#include <optional>

#include "linux/notify.h"
#include "linux/session_bus.h"
#include "linux/support/glib_ptr.h"

namespace {

// Long enough for a daemon that is there, short enough for one that hangs.
constexpr int notify_timeout_ms = 1000;

}  // namespace

void send_notification(const char* summary, const std::string& body) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return;
  gobject_ptr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(
          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string("folderwall"));
  // Normal urgency: critical ones never time out.
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // A default action makes a click only dismiss it: without one, GNOME
  // Shell launches the desktop entry named above, in its own folder.
  const char* const actions[] = {"default", "", nullptr};
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications",
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susss^asa{sv}i)", "folderwall", 0u,
                    "preferences-desktop-wallpaper", summary, body.c_str(),
                    actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr,
      nullptr));
}
