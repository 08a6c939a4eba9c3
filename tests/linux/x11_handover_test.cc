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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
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

// With --per-monitor the program drawing the desktop gets the pictures:
// xfdesktop each monitor's own (here Xvfb's one), through XFCE's back end;
// pcmanfm and pcmanfm-qt the one picture a plain run sets, with the line
// saying that their desktop shows one picture on every monitor.
TEST(X11Handover, PerMonitorGoesToTheProgramDrawingTheDesktop) {
  SCOPED_TRACE(drawer());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string one_picture_desktop = drawer() == "lxde"   ? "LXDE"
                                          : drawer() == "lxqt" ? "LXQt"
                                                               : "";
  const uint32_t earlier = 0x783C5A, last = 0x5A783C;
  const std::string path =
      folder_with_picture("handover per monitor " + drawer(), "b.png", last);
  make_picture(folder_of(path) + "/a.png", earlier);
  const program_result run =
      run_program({folder_of(path), bare_session, {"--per-monitor"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, one_picture_desktop.empty()
                         ? ""
                         : "folderwall: " + one_picture_desktop +
                               " shows one picture on every monitor: b.png "
                               "is on all of them\n");
  EXPECT_TRUE(screen_shows(last));
}

// The output of a command, its last newline left off.
std::string output_of(const std::vector<std::string>& argv) {
  std::string out = run_command(argv).out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// xfdesktop's window of the desktop type, "" without one.
std::string xfdesktop_window() {
  const std::string ids =
      output_of({"xdotool", "search", "--class", "^xfdesktop$"});
  size_t start = 0;
  while (start < ids.size()) {
    size_t end = ids.find('\n', start);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(start, end - start);
    start = end + 1;
    if (output_of({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"})
            .find("DESKTOP") != std::string::npos) {
      return id;
    }
  }
  return "";
}

bool is_viewable(const std::string& window) {
  return output_of({"xwininfo", "-id", window}).find("IsViewable") !=
         std::string::npos;
}

// As xfdesktop 4.20 starts: its desktop window is made unmapped and mapped
// over the screen a second or two later. A run meanwhile hands over, and
// the picture shows once the window does; painting the root said status 0
// and the window covered the picture with the old one.
TEST(X11Handover, BeforeItsWindowIsMappedTheProgramStillGetsIt) {
  if (drawer() != "xfce") GTEST_SKIP() << "only xfdesktop maps it late";
  std::string window;
  ASSERT_TRUE(wait_for(
      [&] {
        window = xfdesktop_window();
        return !window.empty() && is_viewable(window);
      },
      std::chrono::seconds(10)));
  const std::string before =
      folder_with_picture("handover shown first", "picture.png", 0x5A783C);
  ASSERT_EQ(run_program({folder_of(before), bare_session}).status, 0);
  ASSERT_TRUE(screen_shows(0x5A783C));
  run_command({"xdotool", "windowunmap", window});
  ASSERT_TRUE(
      wait_for([&] { return !is_viewable(window); }, std::chrono::seconds(5)));
  const std::string path =
      folder_with_picture("handover while unmapped", "picture.png", 0x3C785A);
  const program_result run = run_program({folder_of(path), bare_session});
  run_command({"xdotool", "windowmap", window});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(
      wait_for([&] { return is_viewable(window); }, std::chrono::seconds(5)));
  EXPECT_TRUE(screen_shows(0x3C785A));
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

// The processes, with their names, whose environment holds entry (as
// "NAME=value"): those a run given that variable started and left behind.
std::vector<std::pair<pid_t, std::string>> processes_with(
    const std::string& entry) {
  std::vector<std::pair<pid_t, std::string>> found;
  const std::string wanted = std::string(1, '\0') + entry + '\0';
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    const std::string name = dir.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(dir.path() / "environ", std::ios::binary);
    const std::string text =
        std::string(1, '\0') +
        std::string(std::istreambuf_iterator<char>(environ),
                    std::istreambuf_iterator<char>());
    if (text.find(wanted) == std::string::npos) continue;
    std::ifstream comm(dir.path() / "comm");
    std::string program;
    std::getline(comm, program);
    found.emplace_back(std::stoi(name), program);
  }
  return found;
}

// Run as cron or `env -i` runs it, with only HOME, PATH and DISPLAY: the
// desktop's bus is not named, so the run says so and starts nothing (no
// dbus-daemon through dbus-launch, no second xfconfd writing the settings
// file). The processes left with the run's own HOME are what it started.
// pcmanfm is reached through its own socket, not the bus: there it only
// starts nothing.
TEST(X11Handover, WithoutTheSessionsBusTheRunSaysSoAndStartsNothing) {
  SCOPED_TRACE(drawer());
  const std::string before = folder_with_picture("handover before " + drawer(),
                                                 "picture.png", 0x3C5A78);
  ASSERT_EQ(run_program({folder_of(before), bare_session}).status, 0);
  ASSERT_TRUE(screen_shows(0x3C5A78));
  const std::string path = folder_with_picture(
      "handover without a bus " + drawer(), "picture.png", 0x783C5A);
  const std::string home = make_test_dir("home of a bare run");
  // And where the build tree's X module is, which an installed copy knows.
  const program_result run = run_command(
      {"env", "-i", "HOME=" + home, std::string("PATH=") + getenv("PATH"),
       std::string("DISPLAY=") + getenv("DISPLAY"),
       std::string("FOLDERWALL_X_MODULE_DIR=") +
           getenv("FOLDERWALL_X_MODULE_DIR"),
       getenv("FOLDERWALL_PROGRAM")},
      folder_of(path));
  const auto left = processes_with("HOME=" + home);
  std::string names;
  for (const auto& [pid, program] : left) {
    names += " " + program;
    end_process(pid);
  }
  EXPECT_EQ(names, "") << "started and left running";
  EXPECT_FALSE(std::filesystem::exists(home + "/.dbus"));
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));
  if (drawer() != "lxde") {
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "folderwall: cannot reach the desktop session's bus: run "
              "folderwall inside your desktop session\n");
  }
  EXPECT_TRUE(screen_shows(0x3C5A78));
}

}  // namespace
