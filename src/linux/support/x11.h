#ifndef FOLDERWALL_LINUX_SUPPORT_X11_H_
#define FOLDERWALL_LINUX_SUPPORT_X11_H_

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

struct display_closer {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_ptr = std::unique_ptr<Display, display_closer>;

// Xlib's two process-wide handlers, for as long as it lives: X errors are
// kept for x_sync_ok instead of ending the process, and a lost connection
// ends the run with status 2 and its reason (the program's end of the run,
// told desktop) instead of with Xlib's exit status 1 ("folder unreadable").
// Make it before open_display: the connection can be cut while XOpenDisplay
// itself talks to the server.
struct x_error_scope {
  explicit x_error_scope(const char* desktop);
  ~x_error_scope();
  x_error_scope(const x_error_scope&) = delete;
  x_error_scope& operator=(const x_error_scope&) = delete;

  XErrorHandler previous;
  XIOErrorHandler previous_io;
  const char* previous_desktop;
};

// What ends the run when the connection is lost: the program's, handed to
// the module when the program opens it.
void set_x_end_run(void (*program_end_run)(const char* desktop,
                                           const char* why));

// Opens the display DISPLAY names. On failure nullptr, with "cannot open the
// X display NAME" and what the server said ("Maximum number of clients
// reached"; Xlib prints it to stderr, caught here) in why.
display_ptr open_display(std::string& why);

// Waits for the server to answer everything sent so far; false with the
// first X error since the last check in why, as "X error while DOING: ...".
bool x_sync_ok(Display* display, const char* doing, std::string& why);

// Up to max_items 32-bit items of window's property of type; empty when it
// has none, of another type, or the window is gone.
std::vector<unsigned long> window_property_items(Display* display,
                                                 Window window, Atom property,
                                                 Atom type, long max_items);

// The window's children, bottom first; empty when it is gone.
std::vector<Window> window_children(Display* display, Window window);

// The one 32-bit value of type in the root window's property name (a
// pixmap, a count); false when it is missing or not one such value.
bool root_property_value(Display* display, const char* name, Atom type,
                         unsigned long& value);

// Forgets the X errors seen so far (ones that were expected).
void forget_x_errors();

#endif  // FOLDERWALL_LINUX_SUPPORT_X11_H_
