#ifndef FOLDERWALL_LINUX_SESSION_BUS_H_
#define FOLDERWALL_LINUX_SESSION_BUS_H_

#include <optional>
#include <string>

// The session bus's address as GIO finds it (DBUS_SESSION_BUS_ADDRESS, else
// the runtime folder's "bus" socket), but never GIO's last resort of
// autolaunching a bus: nullopt then.
std::optional<std::string> session_bus_address();

struct desktop_backend;

// When desktop (the session's) is set over D-Bus and wants the connection
// started early (connect_bus_early), and a bus is there, starts GIO's shared
// connection to it on a thread of its own, so that connecting overlaps the
// scan and the picture check instead of following them. The back end then
// takes the same connection, ready or nearly.
void start_connecting_session_bus(const desktop_backend* desktop);

#endif  // FOLDERWALL_LINUX_SESSION_BUS_H_
