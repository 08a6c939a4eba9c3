#include "linux/session_module/dbus.h"

#include "linux/session_bus.h"
#include "linux/session_module/session_module.h"
#include "linux/support/deadline.h"

namespace {

// Connects, and keeps the connection for the back end until the process
// ends: the shared one lives only as long as someone holds it.
gpointer connect_and_keep(gpointer) {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

}  // namespace

connection_ptr connect_session_bus(std::string& why) {
  if (!session_bus_address()) {
    note_session_bus_missing();
    why = no_session_bus_reason();
    return nullptr;
  }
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

void connect_session_bus_early() {
  g_thread_unref(g_thread_new("folderwall-bus", connect_and_keep, nullptr));
}

bool session_bus_reachable() {
  std::string ignored;
  return connect_session_bus(ignored) != nullptr;
}

bool is_not_on_bus(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

std::string remote_reason(GError* error) {
  // A call is given what is left of the run's deadline (desktop_ms_left).
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    note_desktop_timeout();
    return "the desktop did not answer in time";
  }
  g_dbus_error_strip_remote_error(error);
  return error->message;
}
