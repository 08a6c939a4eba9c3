// The bare X11 back end when its connection to the server is cut mid-run:
// status 2 and one line wherever the cut falls, never Xlib's own exit status
// 1, which reads as "folder unreadable". desktops/x11.sh gives the server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "desktop_test_support.h"
#include "picture_support.h"
#include "x_cut_proxy.h"

namespace {

TEST(X11LostConnection, EndsTheRunWhereverTheConnectionIsCut) {
  const std::string folder = make_test_dir("cut");
  make_picture(folder + "/sea.png", 0x2050a0);
  expect_every_cut_ends_the_run(
      getenv("DISPLAY"), "", [&](const std::string& display) {
        return run_program(
            {folder,
             {"DISPLAY=" + display, "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
              "WAYLAND_DISPLAY", "SWAYSOCK"}});
      });
}

}  // namespace
