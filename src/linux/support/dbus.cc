/*
 * Opens the session bus for a back end and turns D-Bus errors into answers or text it can report.
 */
#include "linux/support/dbus.h"

connection_ptr connect_session_bus(std::string& why) {
  GError* raw = nullptr;
  connection_ptr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    error_ptr error(raw);
    why = std::string("no session bus: ") + error->message;
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

bool is_not_on_bus(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

std::string remote_reason(GError* error) {
  // Edits the message inside error itself, so the prefix is gone for later readers too.
  g_dbus_error_strip_remote_error(error);
  return error->message;
}
