#ifndef FOLDERWALL_LINUX_SESSION_BUS_H_
#define FOLDERWALL_LINUX_SESSION_BUS_H_

#include <optional>
#include <string>
#include <string_view>

// The bus the session names: DBUS_SESSION_BUS_ADDRESS but its autolaunch:
// entries, else XDG_RUNTIME_DIR's "bus" when it is this user's socket;
// nullopt, never GIO's further guesses (the cache folder, dbus-launch).
std::optional<std::string> session_bus_address();

// Sets DBUS_SESSION_BUS_ADDRESS to that address, or to one nothing connects
// to, before any thread: no library (dconf's, GIO's) can autolaunch a bus.
void settle_session_bus();

// What to do when this run cannot reach its desktop session because of how
// it was started: under sudo, or by the systemd user manager before the
// session handed it its variables; "" when neither.
std::string started_outside_session();

// The line for a run that needs the session bus and has none: as above when
// that is why, else that the bus cannot be reached.
std::string no_session_bus_reason();

// A back end wanted the session bus (connect_session_bus) and the session
// names none: the run then ends saying so, whoever asked.
void note_session_bus_missing();
bool session_bus_missing();

// value escaped as a D-Bus address's value is: all but [-_/\\.0-9A-Za-z]
// as %XX, as GIO's g_dbus_address_escape_value writes it.
std::string dbus_address_value(std::string_view value);

// Whether the session bus answers a connection: asked after a refusal, so
// that no bus reads as no bus rather than as the desktop's no. In the
// session module.
bool session_bus_reachable();

struct desktop_backend;

// When desktop (the session's) is set over D-Bus and wants the connection
// started early (connect_bus_early), and a bus is there, starts GIO's shared
// connection (in the session module) to it on a thread of its own, so that
// connecting overlaps the scan and the picture check instead of following them.
// The back end then takes the same connection, ready or nearly.
void start_connecting_session_bus(const desktop_backend* desktop);

#endif  // FOLDERWALL_LINUX_SESSION_BUS_H_
