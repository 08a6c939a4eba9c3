#ifndef FOLDERWALL_LINUX_SESSION_MODULE_SESSION_MODULE_H_
#define FOLDERWALL_LINUX_SESSION_MODULE_SESSION_MODULE_H_

#include <string>

#include "linux/desktop.h"

// The back ends that speak D-Bus or GSettings (the GSettings family, XFCE,
// KDE, LXQt, Lubuntu) and the notification live in a module loaded only for a
// session or a run that uses one, so that a sway, wlroots or bare X11 run
// never loads GLib, GObject and GIO. The module uses the program's report,
// deadline and session bus address, which the program exports to it.

// What the module gives the program.
struct session_module {
  // The module's own rows, ending with nullptr: the program's row of the same
  // name stands for each until the module is loaded.
  const desktop_backend* const* desktops;
  // start_connecting_session_bus's connecting, on a thread of its own.
  void (*start_connecting_bus)();
  bool (*bus_reachable)();
  void (*send_notification)(const char* summary, const std::string& body);
};

// The one symbol the module exports: sets GLib's log writer to the
// program's report and returns the module's table.
constexpr char session_module_symbol[] = "folderwall_open_session_module";
using session_module_opener = const session_module* (*)();

// In the program: the module, loaded on first use and kept; nullptr with the
// reason (a part of folderwall missing or damaged) in why.
const session_module* load_session_module(std::string& why);

// In the program: desktop, or the module's own row when desktop stands for
// one and the module can be loaded (else desktop, whose set gives the
// reason).
const desktop_backend* in_session_module(const desktop_backend* desktop);

// In the module: the connecting behind start_connecting_session_bus (the
// others its table points to are in session_bus.h and notify.h).
void connect_session_bus_early();

#endif  // FOLDERWALL_LINUX_SESSION_MODULE_SESSION_MODULE_H_
