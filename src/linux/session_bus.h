#ifndef FOLDERWALL_LINUX_SESSION_BUS_H_
#define FOLDERWALL_LINUX_SESSION_BUS_H_

#include <optional>
#include <string>

// The session bus this run may use, as the session gives it: the entries of
// DBUS_SESSION_BUS_ADDRESS but its autolaunch: ones, else the "bus" socket
// of XDG_RUNTIME_DIR when that is set and the socket is this user's. Never
// GIO's further guesses (the cache folder's "bus" without XDG_RUNTIME_DIR,
// starting a bus through dbus-launch): nullopt then. Looked up once.
std::optional<std::string> session_bus_address();

// Settles the address above for the whole process, before anything of GIO
// runs or any thread starts: DBUS_SESSION_BUS_ADDRESS becomes it, or with
// none an address nothing connects to, so that no connection (ours,
// dconf's, a library's) falls back to autolaunching a bus and its daemons.
void settle_session_bus();

// What to do when this run cannot reach its desktop session because of how
// it was started: under sudo, or by the systemd user manager before the
// session handed it its variables; "" when neither.
std::string started_outside_session();

// The line for a run that needs the session bus and has none: as above when
// that is why, else that the bus cannot be reached.
std::string no_session_bus_reason();

struct desktop_backend;

// When desktop (the session's) is set over D-Bus and wants the connection
// started early (connect_bus_early), and a bus is there, starts GIO's shared
// connection to it on a thread of its own, so that connecting overlaps the
// scan and the picture check instead of following them. The back end then
// takes the same connection, ready or nearly.
void start_connecting_session_bus(const desktop_backend* desktop);

#endif  // FOLDERWALL_LINUX_SESSION_BUS_H_
