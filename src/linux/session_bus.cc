#include "linux/session_bus.h"

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "linux/desktop.h"
#include "linux/support/glib_ptr.h"

namespace {

// Connects, and keeps the connection for the back end until the process
// ends: the shared one lives only as long as someone holds it.
gpointer connect_session_bus_early(gpointer) {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

}  // namespace

std::optional<std::string> session_bus_address() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  struct stat info;
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return std::nullopt;
  }
  gchar_ptr escaped(g_dbus_address_escape_value(socket.c_str()));
  return std::string("unix:path=") + escaped.get();
}

void start_connecting_session_bus(const desktop_backend* desktop) {
  if (desktop == nullptr || !desktop->reached_over_session_bus ||
      !desktop->connect_bus_early || !session_bus_address()) {
    return;
  }
  g_thread_unref(
      g_thread_new("folderwall-bus", connect_session_bus_early, nullptr));
}
