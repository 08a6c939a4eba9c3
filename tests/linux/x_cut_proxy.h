#ifndef FOLDERWALL_X_CUT_PROXY_H_
#define FOLDERWALL_X_CUT_PROXY_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test_support.h"

// A stand-in X display between the program and a real server, to cut the
// connection at a chosen point. It listens where Xlib looks first for
// display :N, the abstract socket "@/tmp/.X11-unix/XN", on a number no
// server holds; forwards every connection to real_display both ways; and
// closes both sides of a connection once cut_after bytes have come from the
// server (never, by default). Lives for its scope.
struct x_cut_proxy {
  explicit x_cut_proxy(const std::string& real_display,
                       size_t cut_after = static_cast<size_t>(-1));
  ~x_cut_proxy();
  x_cut_proxy(const x_cut_proxy&) = delete;
  x_cut_proxy& operator=(const x_cut_proxy&) = delete;

  // ":N" for the program's DISPLAY; "" when no number could be had.
  std::string display;
  // Of the last connection: the bytes the server sent (up to the cut), and
  // the length of its connection setup reply (0 until it is known).
  std::atomic<size_t> server_bytes{0};
  std::atomic<size_t> setup_bytes{0};

  std::string real_display;
  size_t cut_after;
  int listen_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread forwarder;
};

// Where to cut a connection that, uncut, got setup_bytes of setup reply and
// total_bytes in all from the server: before any reply, inside the setup,
// right after it, between the requests and before the very last byte.
struct x_cut_point {
  std::string what;
  size_t cut_after;
};
std::vector<x_cut_point> x_cut_points(size_t setup_bytes, size_t total_bytes);

// The program run through a proxy to real_display, once uncut (it must
// succeed: that places the cuts) and then cut at each of x_cut_points: each
// cut run must end with status 2 and one line on stderr, that the display
// could not be opened (its reason followed by opening: " to find the
// monitors") or that the connection was lost, blaming no desktop, and the
// cut must have fallen where asked. run starts the program with the DISPLAY
// it is given; after_run, when given, follows every run (cut false for the
// first) to check or undo what the run left.
void expect_every_cut_ends_the_run(
    const std::string& real_display, const std::string& opening,
    const std::function<program_result(const std::string& display)>& run,
    const std::function<void(bool cut)>& after_run = nullptr);

#endif  // FOLDERWALL_X_CUT_PROXY_H_
