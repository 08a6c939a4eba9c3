// Runs a command and reports how long until the centre of the X screen shows
// a colour, and until the command ended: for setters that return before the
// change is made (pcmanfm --set-wallpaper). Run by hand from the benchmarks.
// Usage: screen_time RRGGBB COMMAND [ARG...]; prints "SHOWN_MS EXIT_MS".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using steady = std::chrono::steady_clock;
constexpr auto give_up = std::chrono::seconds(10);

// The root window's centre pixel as 0xRRGGBB (24-bit visuals).
unsigned long centre_pixel(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, attributes.width / 2,
                            attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

double ms_since(steady::time_point start) {
  return std::chrono::duration<double, std::milli>(steady::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: screen_time RRGGBB COMMAND [ARG...]\n");
    return 64;
  }
  const unsigned long wanted = strtoul(argv[1], nullptr, 16);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "screen_time: cannot open the display\n");
    return 1;
  }
  const steady::time_point start = steady::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double shown = -1;
  double ended = -1;
  int status = 0;
  while (ms_since(start) <
             std::chrono::duration<double, std::milli>(give_up).count() &&
         (shown < 0 || ended < 0)) {
    if (shown < 0 && centre_pixel(display) == wanted) shown = ms_since(start);
    if (ended < 0 && waitpid(child, &status, WNOHANG) == child) {
      ended = ms_since(start);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (ended < 0) waitpid(child, &status, 0);
  XCloseDisplay(display);
  printf("%.2f %.2f\n", shown, ended);
  return shown < 0 ? 1 : 0;
}
