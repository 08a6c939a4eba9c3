#ifndef FOLDERWALL_LINUX_SUPPORT_DBUS_H_
#define FOLDERWALL_LINUX_SUPPORT_DBUS_H_

#include <gio/gio.h>

#include <string>

#include "linux/support/glib_ptr.h"

using connection_ptr = gobject_ptr<GDBusConnection>;

// The session bus, or nullptr with "no session bus: ..." in why. A bus that
// goes away is then an error to report, not GIO's default SIGTERM. With no
// address from the session nothing is tried, and session_bus_missing() turns
// true, so the run ends saying so whoever asked (bare X11's handover too).
connection_ptr connect_session_bus(std::string& why);

// True when error says nothing owns the bus name called: the desktop is not
// running (and, called without auto-start, was not started).
bool is_not_on_bus(const GError* error);

// A D-Bus error's own message, without GIO's "GDBus.Error:NAME: " prefix;
// for a call that ran out of the run's deadline, noted with
// note_desktop_timeout, so that the run ends saying the desktop did not
// answer.
std::string remote_reason(GError* error);

#endif  // FOLDERWALL_LINUX_SUPPORT_DBUS_H_
