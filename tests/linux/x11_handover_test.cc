// A bare X session (no XDG_CURRENT_DESKTOP or DESKTOP_SESSION, as ~/.xinitrc
// leaves them) where a file manager draws the desktop: the real pcmanfm,
// pcmanfm-qt or xfdesktop, started by desktops/lxde.sh, lxqt.sh or xfce.sh.
// Its desktop window hides the root, so its own back end must get the
// picture.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "lx_desktop_support.h"
#include "picture_support.h"

namespace {

// The session as a bare X one: only DISPLAY tells the desktop.
const std::vector<std::string> bare_session = {
    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "SWAYSOCK"};

std::string drawer() {
  const char* name = getenv("FOLDERWALL_X11_DRAWER");
  return name != nullptr ? name : "";
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// The screen shows the picture set, and the run said nothing: on the old
// code the root was painted under the desktop window and the screen kept
// its picture.
TEST(X11Handover, TheProgramDrawingTheDesktopSetsIt) {
  SCOPED_TRACE(drawer());
  // The start script waits for the desktop window; the file manager may
  // still draw its first background after it (as the LXDE tests wait too).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t colours[] = {0x5A3C78, 0x3C785A};
  for (const uint32_t rgb : colours) {
    SCOPED_TRACE(hex(rgb));
    const std::string path = folder_with_picture(
        "handover " + drawer() + " " + hex(rgb), "picture.png", rgb);
    const program_result run = run_program({folder_of(path), bare_session});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(rgb));
  }
}

// pcmanfm's limits come with the handover: a name with a newline, listed
// last, is skipped with pcmanfm's reason and the picture before it is set.
TEST(X11Handover, TheDesktopsOwnLimitsHold) {
  if (drawer() != "lxde") GTEST_SKIP() << "only pcmanfm cannot take a name";
  const std::string good =
      folder_with_picture("handover limits", "good.png", 0x78503C);
  const std::string dir = folder_of(good);
  std::string newline;
  for (int i = 0; newline.empty() && i < 50; ++i) {
    const std::string name = "new\nline " + std::to_string(i) + ".png";
    make_picture(dir + "/" + name, 0x3C5078);
    if (windows_listing(dir).back() == name) {
      newline = name;
    } else {
      unlink((dir + "/" + name).c_str());
    }
  }
  ASSERT_FALSE(newline.empty());
  const program_result run = run_program({dir, bare_session});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "folderwall: skipped new\\x0Aline " +
                         newline.substr(9, newline.size() - 9) +
                         ": pcmanfm cannot store a path with a newline in "
                         "it\n");
  EXPECT_TRUE(screen_shows(0x78503C));
}

}  // namespace
