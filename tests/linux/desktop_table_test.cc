/*
 * Checks two pure lookups with tables of cases: which wallpaper back end is picked for a session's
 * environment, and in which order monitors are laid out. Environments and monitor lists are
 * written out as literals and passed in, so the cases need no running desktop and do not depend on
 * the session the tests run in. Each test loops over its rows, calls the function under test and
 * compares a name or a joined list of names. The expectations are non-fatal, so a failing row is
 * reported by its label and the rows after it still run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/desktop.h"

namespace {

// The first field is a colon-separated list tried from left to right: "Foo:KDE:GNOME" skips the
// unknown Foo and stops at KDE, giving "KDE Plasma". The session name can still overrule that
// list, as "LXDE-pi" does over "LXDE".
TEST(FindDesktop, FollowsTheSessionsOwnNamesInOrder) {
  struct row {
    const char* what;
    // Filled by position, so the order matters: XDG_CURRENT_DESKTOP, DESKTOP_SESSION, the sway
    // socket, the X display, the Wayland display. A nullptr stands for an unset variable, and the
    // row with empty strings requires these to count as unset too.
    session_env env;
    const char* desktop;  // the back end's name, nullptr for none
  };
  // Several rows pin down when plain X11 may be the fallback. With display ":0", an unknown
  // session name "default" still gives "X11", but an unknown "Deepin" in the first field gives no
  // back end. Likewise "labwc" without a Wayland display ends in "X11" as a session name, but in
  // nullptr when it comes from the first field.
  const row rows[] = {
      {"GNOME", {"GNOME", "gnome", nullptr, ":0", "wayland-0"}, "GNOME"},
      {"Ubuntu's list",
       {"ubuntu:GNOME", "ubuntu", nullptr, nullptr, nullptr},
       "GNOME"},
      {"Budgie", {"Budgie:GNOME", nullptr, nullptr, nullptr, nullptr}, "GNOME"},
      {"Pantheon", {"Pantheon", nullptr, nullptr, nullptr, nullptr}, "GNOME"},
      {"Unity",
       {"Unity:Unity7:ubuntu", nullptr, nullptr, nullptr, nullptr},
       "GNOME"},
      {"Cinnamon",
       {"X-Cinnamon", "cinnamon", nullptr, ":0", nullptr},
       "Cinnamon"},
      {"MATE", {"MATE", "mate", nullptr, ":0", nullptr}, "MATE"},
      {"case ignored", {"mate", nullptr, nullptr, nullptr, nullptr}, "MATE"},
      {"first known entry wins",
       {"Foo:KDE:GNOME", nullptr, nullptr, nullptr, nullptr},
       "KDE Plasma"},
      {"XFCE", {"XFCE", "xfce", nullptr, ":0", nullptr}, "XFCE"},
      {"KDE", {"KDE", "plasma", nullptr, ":0", nullptr}, "KDE Plasma"},
      {"session name only",
       {nullptr, "plasmawayland", nullptr, nullptr, nullptr},
       "KDE Plasma"},
      {"sway by name",
       {"sway", nullptr, "/run/s", nullptr, "wayland-1"},
       "sway"},
      {"sway by socket",
       {nullptr, nullptr, "/run/s", nullptr, "wayland-1"},
       "sway"},
      {"i3 by name", {"i3", "i3", nullptr, ":0", nullptr}, "X11"},
      {"openbox session", {nullptr, "openbox", nullptr, ":0", nullptr}, "X11"},
      {"bare X11", {nullptr, nullptr, nullptr, ":0", nullptr}, "X11"},
      {"empty values are unset", {"", "", "", ":1", ""}, "X11"},
      {"unknown session name, bare X11",
       {nullptr, "default", nullptr, ":0", nullptr},
       "X11"},
      {"an unknown desktop draws its own background",
       {"Deepin", "deepin", nullptr, ":0", nullptr},
       nullptr},
      {"LXQt", {"LXQt", "lxqt", nullptr, ":0", nullptr}, "LXQt"},
      {"LXQt on labwc",
       {"LXQt:labwc:wlroots", nullptr, nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"LXQt behind an unknown entry",
       {"X-Foo:LXQt:kwin_wayland", nullptr, nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"lxqt session name", {nullptr, "lxqt", nullptr, ":0", nullptr}, "LXQt"},
      {"lxqt-wayland session name",
       {nullptr, "lxqt-wayland", nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"Lubuntu 18.10 and later",
       {"LXQt", "Lubuntu", nullptr, ":0", nullptr},
       "LXQt"},
      {"LXDE", {"LXDE", "LXDE", nullptr, ":0", nullptr}, "LXDE"},
      {"LXDE by session name",
       {nullptr, "LXDE", nullptr, ":0", nullptr},
       "LXDE"},
      {"Lubuntu 18.04", {"LXDE", "Lubuntu", nullptr, ":0", nullptr}, "LXDE"},
      {"Lubuntu alone: whichever runs",
       {nullptr, "Lubuntu", nullptr, ":0", nullptr},
       "Lubuntu"},
      {"Lubuntu in lower case",
       {nullptr, "lubuntu", nullptr, ":0", nullptr},
       "Lubuntu"},
      // Raspberry Pi OS names itself in DESKTOP_SESSION alone, over its
      // compositor's XDG_CURRENT_DESKTOP.
      {"Raspberry Pi OS on labwc",
       {"labwc:wlroots", "LXDE-pi-labwc", nullptr, ":0", "wayland-0"},
       "Raspberry Pi OS"},
      {"Raspberry Pi OS on X11",
       {"LXDE", "LXDE-pi", nullptr, ":0", nullptr},
       "Raspberry Pi OS"},
      {"Raspberry Pi OS's name only",
       {nullptr, "LXDE-pi", nullptr, ":0", nullptr},
       "Raspberry Pi OS"},
      {"its name is no desktop's in XDG_CURRENT_DESKTOP",
       {"LXDE-pi", nullptr, nullptr, ":0", nullptr},
       nullptr},
      {"labwc alone",
       {"labwc:wlroots", nullptr, nullptr, ":1", "wayland-0"},
       "swaybg"},
      {"labwc by session name",
       {nullptr, "labwc", nullptr, nullptr, "wayland-0"},
       "swaybg"},
      {"niri", {"niri", nullptr, nullptr, nullptr, "wayland-1"}, "swaybg"},
      {"river", {"river", nullptr, nullptr, nullptr, "wayland-1"}, "swaybg"},
      {"any wlroots compositor",
       {"wlroots", nullptr, nullptr, nullptr, "wayland-1"},
       "swaybg"},
      {"swaybg draws on Wayland only",
       {"labwc:wlroots", nullptr, nullptr, ":0", nullptr},
       nullptr},
      {"labwc's session name with no Wayland display: bare X11",
       {nullptr, "labwc", nullptr, ":0", nullptr},
       "X11"},
      {"XFCE on labwc",
       {"XFCE", "xfce", nullptr, nullptr, "wayland-0"},
       "XFCE"},
      {"sway before wlroots",
       {"sway:wlroots", nullptr, "/run/s", nullptr, "wayland-1"},
       "sway"},
      {"Hyprland draws its own",
       {"Hyprland", nullptr, nullptr, nullptr, "wayland-1"},
       nullptr},
      {"some Wayland compositor",
       {nullptr, nullptr, nullptr, ":0", "wl-0"},
       nullptr},
      {"nothing at all",
       {nullptr, nullptr, nullptr, nullptr, nullptr},
       nullptr},
      {"no partial match",
       {"GNOME-Classic-ish", nullptr, nullptr, nullptr, nullptr},
       nullptr},
  };
  for (const row& r : rows) {
    const desktop_backend* found = find_desktop(r.env);
    // EXPECT_STREQ accepts two null pointers as equal and treats null as different from any
    // string, so rows expecting no back end need no branch of their own. The check on found keeps
    // a null result from being dereferenced.
    EXPECT_STREQ(found ? found->name : nullptr, r.desktop) << r.what;
  }
}

// Each row names the monitors in the order wanted.
TEST(SortMonitors, LeftEdgeThenTopEdgeAndMirrorsOnce) {
  struct row {
    const char* what;
    std::vector<desktop_monitor> given;
    // Names joined by single spaces, so a monitor name in a row must not contain a space itself.
    const char* wanted;
  };
  // Monitor values are name, left, top, width, height. A mirror must match in all four numbers:
  // HDMI-2 repeats HDMI-1's 0, 0, 1920, 1080 and is dropped, while "big" and "small" share a
  // corner but differ in size, so both stay, the smaller first.
  const row rows[] = {
      {"already in order",
       {{"A", 0, 0, 2560, 1440}, {"B", 2560, 0, 1920, 1080}},
       "A B"},
      {"right one listed first",
       {{"B", 2560, 0, 1920, 1080}, {"A", 0, 0, 2560, 1440}},
       "A B"},
      {"same left edge: the top one first",
       {{"low", 0, 1080, 1920, 1080}, {"high", 0, 0, 1920, 1080}},
       "high low"},
      {"left edge before top edge",
       {{"top-right", 1920, 0, 800, 600}, {"bottom-left", 0, 900, 800, 600}},
       "bottom-left top-right"},
      {"a mirror is kept once, the first listed",
       {{"HDMI-1", 0, 0, 1920, 1080},
        {"DP-1", 1920, 0, 1280, 1024},
        {"HDMI-2", 0, 0, 1920, 1080}},
       "HDMI-1 DP-1"},
      {"same corner but another size is no mirror",
       {{"big", 0, 0, 2560, 1440}, {"small", 0, 0, 1920, 1080}},
       "small big"},
      {"negative positions",
       {{"C", 0, 0, 100, 100}, {"L", -1920, 0, 1920, 1080}},
       "L C"},
      {"one monitor", {{"only", 0, 0, 640, 480}}, "only"},
      {"none", {}, ""},
  };
  for (const row& r : rows) {
    // Sorting works in place and may also remove mirrors, so it needs a copy that can be changed;
    // the rows are const.
    std::vector<desktop_monitor> monitors = r.given;
    sort_monitors_in_layout_order(monitors);
    std::string names;
    // The separator goes before every name except the first, so an empty list yields "" and
    // matches the "none" row.
    for (const desktop_monitor& m : monitors)
      names += (names.empty() ? "" : " ") + m.name;
    EXPECT_EQ(names, r.wanted) << r.what;
  }
}

}  // namespace
