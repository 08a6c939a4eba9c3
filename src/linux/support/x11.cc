/*
 * Opens X connections and reads windows and properties, turning what Xlib reports through
 * callbacks and stderr into results a caller can test. While an x_error_scope lives,
 * record_x_error keeps the first error in first_x_error, and x_sync_ok reports it after a round
 * trip. Only a new scope or forget_x_errors clears that text; x_sync_ok leaves it in place. The
 * handlers and open_display share file-wide state, so the scope must exist before the display is
 * opened.
 */
#include "linux/support/x11.h"

#include <stdio.h>
#include <unistd.h>

#include "common/exit_status.h"

namespace {

// Xlib reports through one handler per process, so its state is kept here.
std::string first_x_error;
const char* refusing_desktop = "X11";
// The real stderr while open_display catches what Xlib prints, so that a
// connection lost meanwhile is still reported where the user sees it.
int saved_stderr = -1;
// The program's end of a refused run, handed over with set_x_end_run.
void (*end_run)(const char* desktop, const char* why) = nullptr;

int record_x_error(Display* display, XErrorEvent* event) {
  if (first_x_error.empty()) {
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    first_x_error = std::string(text) + " (request " +
                    std::to_string(event->request_code) + ")";
  }
  // Xlib ignores this value; returning at all is what lets the program carry on after the error.
  return 0;
}

// Xlib exits right after this returns, so it must not return.
int lost_connection(Display*) {
  // Comes before end_run, whose message would otherwise land in open_display's temporary file.
  if (saved_stderr >= 0) dup2(saved_stderr, 2);
  if (end_run != nullptr)
    end_run(refusing_desktop, "the connection to the X server was lost");
  // Reached when no end_run is set or it returned.
  _exit(status_all_refused);
}

}  // namespace

void set_x_end_run(void (*program_end_run)(const char* desktop,
                                           const char* why)) {
  end_run = program_end_run;
}

x_error_scope::x_error_scope(const char* desktop)
    : previous(XSetErrorHandler(record_x_error)),
      previous_io(XSetIOErrorHandler(lost_connection)),
      previous_desktop(refusing_desktop) {
  // Only the pointer is kept, so the string must outlive the scope.
  refusing_desktop = desktop;
  first_x_error.clear();
}

x_error_scope::~x_error_scope() {
  XSetIOErrorHandler(previous_io);
  XSetErrorHandler(previous);
  refusing_desktop = previous_desktop;
}

display_ptr open_display(std::string& why) {
  const char* name = XDisplayName(nullptr);
  if (name == nullptr || *name == '\0') {
    why = "DISPLAY is not set";
    return nullptr;
  }
  // Text buffered earlier must leave now, or it would be caught as Xlib's.
  fflush(stderr);
  FILE* caught = tmpfile();
  // Without a temporary file or a duplicate descriptor this is -1: the display is still opened,
  // but nothing is caught for why.
  saved_stderr = caught != nullptr ? dup(2) : -1;
  if (saved_stderr >= 0) dup2(fileno(caught), 2);
  display_ptr display(XOpenDisplay(nullptr));
  std::string said;
  if (saved_stderr >= 0) {
    // Descriptor 2 still leads to the temporary file here, so buffered text joins what is read
    // back.
    fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    saved_stderr = -1;
    rewind(caught);
    char line[512];
    while (fgets(line, sizeof line, caught) != nullptr) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
      }
      if (text.empty()) continue;
      // Blank lines are dropped and the rest joined: "a\n\nb\n" gives "a; b".
      if (!said.empty()) said += "; ";
      said += text;
    }
  }
  if (caught != nullptr) fclose(caught);
  if (!display) {
    why = std::string("cannot open the X display ") + name;
    if (!said.empty()) why += ": " + said;
  }
  return display;
}

bool x_sync_ok(Display* display, const char* doing, std::string& why) {
  // Errors arrive asynchronously; without this round trip a failed request could still look
  // successful.
  XSync(display, False);
  if (first_x_error.empty()) return true;
  why = std::string("X error while ") + doing + ": " + first_x_error;
  return false;
}

std::vector<unsigned long> window_property_items(Display* display,
                                                 Window window, Atom property,
                                                 Atom type, long max_items) {
  Atom found_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, property, 0, max_items, False, type,
                         &found_type, &format, &count, &after,
                         &data) == Success &&
      found_type == type && format == 32 && data != nullptr) {
    // Xlib hands over format 32 items as C longs, even where a long has 64 bits.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

std::vector<Window> window_children(Display* display, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count) &&
      children != nullptr) {
    found.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool root_property_value(Display* display, const char* name, Atom type,
                         unsigned long& value) {
  const std::vector<unsigned long> items =
      window_property_items(display, DefaultRootWindow(display),
                            XInternAtom(display, name, False), type, 1);
  // At most one item was asked for, so a longer property yields its first. On failure value is
  // untouched, and a caller's preset default survives.
  if (items.size() != 1) return false;
  value = items[0];
  return true;
}

void forget_x_errors() { first_x_error.clear(); }
