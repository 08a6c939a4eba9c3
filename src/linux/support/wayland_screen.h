#ifndef FOLDERWALL_LINUX_SUPPORT_WAYLAND_SCREEN_H_
#define FOLDERWALL_LINUX_SUPPORT_WAYLAND_SCREEN_H_

#include <chrono>
#include <string>
#include <vector>

// A connection to the compositor at WAYLAND_DISPLAY that reads its outputs
// back through wlr-screencopy, as grim does. libwayland-client is loaded
// when first needed: no other desktop pays for it.
struct wayland_screen;

// What one output showed at a grid of points across it, as the compositor's
// raw pixel bytes: only ever compared with another reading of it.
struct output_reading {
  std::string output;  // its name (HEADLESS-1), or "output N"
  std::string samples;
};

// Connects and finds the outputs and the screencopy manager by the
// deadline; nullptr with the reason in why. can_read is false where the
// compositor offers no screencopy.
wayland_screen* open_wayland_screen(
    std::chrono::steady_clock::time_point deadline, bool& can_read,
    std::string& why);

void close_wayland_screen(wayland_screen* screen);

// An output as the compositor lays it out: its name ("" where it gives
// none, before wl_output 4) and its rectangle in the layout, xdg-output's
// logical one (else wl_output's position and its current mode over the
// scale, turned by the transform).
struct wayland_output_place {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};
std::vector<wayland_output_place> output_places(const wayland_screen* screen);

// One reading of every output, taken by the deadline; false with the reason
// in why.
bool read_outputs(wayland_screen* screen,
                  std::chrono::steady_clock::time_point deadline,
                  std::vector<output_reading>& readings, std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_WAYLAND_SCREEN_H_
